#pragma once

#include "engine/ConversionRun.h"

#include <functional>
#include <string>
#include <string_view>

// What the main window shows, worked out without widgets, so that every front end shows the
// same words and cuts texts the same way; the front ends only measure and draw.
namespace frontend {

// What a status line says while a step runs that shows no group or product.
std::u16string stepCaption(engine::RunStep step);
// While the Warnings window is built (a long report takes a while).
extern const std::u16string kOpeningWarningsCaption;

// A statement has been running for this many whole seconds. The database does not tell a wait
// for a row another program holds from a long statement, so the words do not guess.
std::u16string waitCaption(int seconds);
// How long a statement runs before the window says it waits.
constexpr int kQuietBeforeWaitMs = 1000;

// The width of a text in the front end's font.
using TextWidth = std::function<int(std::u16string_view)>;

extern const std::u16string kEllipsis;

// A database path cut to fit the width: its start and its file name (from the last "\" or "/"
// on) with the ellipsis between them. When even the ellipsis and the file name do not fit, the
// file name is cut at its end as well. A path that fits comes back unchanged; a path without a
// delimiter is cut at its end.
std::u16string elidePath(const std::u16string& path, int width, const TextWidth& measure);

// What lb1 says: "Database :" and, on the second line, the server path cut to fit the label's
// width; the whole path goes to the tool tip when it had to be cut (else the tool tip is empty).
struct DatabaseCaption {
    std::u16string text; // lines separated by CR LF
    std::u16string toolTip;
};
DatabaseCaption databaseCaption(const std::u16string& path, int width, const TextWidth& measure);

// The width of a status line that sizes itself to its text, kept inside the client area.
int statusWidth(int textWidth, int left, int clientWidth);

} // namespace frontend

#pragma once

#include "engine/ConversionRun.h"

#include <functional>
#include <string>

namespace frontend {

enum class StatusLine { Group, Product };

// What the main window's two status lines say, worked out on the window's thread: the run's
// captions, the words of a step that shows no group or product, and the wait for the database
// in place of the second line. The front end only draws what it is handed.
class StatusLines {
public:
    // Told every text a line is to show; now: the step may be over before the window would paint
    // on its own, so it paints before returning.
    using Show = std::function<void(StatusLine line, const std::u16string& text, bool now)>;

    explicit StatusLines(Show show);

    void group(const std::u16string& caption);
    void product(const std::u16string& caption);
    // A step begins: the first line says it, the second is cleared.
    void step(const std::u16string& caption);
    // The run has heard nothing for this many whole seconds (0: it hears again): the second line
    // counts them and says what it said before once the answer comes.
    void quiet(int seconds);
    // The conversion's last captions again (after a step, at the end of a run).
    void restore();

    const std::u16string& text(StatusLine line) const;

private:
    void set(StatusLine line, const std::u16string& text, bool now = false);

    Show fShow;
    std::u16string fGroup, fProduct; // the conversion's captions
    std::u16string fSecond;          // what the second line says when no wait is shown
    std::u16string fShown[2];
    int fQuietSeconds = 0;
};

// What a status line says before a run has told anything.
extern const std::u16string kNoStatus;

} // namespace frontend

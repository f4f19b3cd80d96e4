#pragma once

#include "platform/TextLines.h"

#include <optional>
#include <string>

// Real runs for the pictures: the shop generator's sample shop made at a location of the caller's
// (a file path for the embedded engine, or "host/port:path" on a server), then converted by the
// Start button's own sequence (frontend::runStartButton), so that the Warnings window and the
// error dialog show what a run hands them, not a text made for the picture.
namespace render {

// What the Start sequence handed to the window: the report for the Warnings window, and the
// message of its error dialog, when it showed one.
struct RunShown {
    std::optional<platform::TextLines> report;
    std::optional<std::u16string> error;
    bool finished = false; // the "Finished" message came
};

// Why a run did not show what a scene wanted, for the scene's failure message.
std::string howItEnded(const RunShown& run);

// Converts the sample shop made at location (it must not exist yet).
RunShown convertSampleShop(const std::u16string& location);

// The sample shop with one more button whose key is not a whole number, which fails the run
// (rolled back): the message the operator reads.
RunShown convertFailingShop(const std::u16string& location);

// Drops the database made at location, if there is one; never throws.
void dropQuietly(const std::u16string& location) noexcept;

} // namespace render

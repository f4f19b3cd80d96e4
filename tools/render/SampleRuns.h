#pragma once

#include "platform/TextLines.h"

#include "data/Connection.h"
#include "data/Transaction.h"

#include <memory>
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

// The sample shop made at location with a row the run must change held by a transaction of
// another connection, as a till holds one: a run on it waits, and the window counts the wait,
// until the hold ends with this object (rolled back) or the run's lock wait runs out.
class HeldSampleShop {
public:
    explicit HeldSampleShop(const std::u16string& location);
    ~HeldSampleShop();
    HeldSampleShop(const HeldSampleShop&) = delete;
    HeldSampleShop& operator=(const HeldSampleShop&) = delete;
    // Lets the row go: the run goes on.
    void release();

private:
    data::Connection fTill;
    std::unique_ptr<data::Transaction> fHold;
};

// Drops the database made at location, if there is one; never throws.
void dropQuietly(const std::u16string& location) noexcept;

} // namespace render

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Start-up and shut-down of the suite's own units, in their fixed order. Called from the
// program's entry after the application object exists: initializeUnits() before the main block,
// finalizeUnits() after the message loop has ended.
namespace suite {

// Start-up and shut-down of a unit that lives outside the core (the message dialogs of the GUI).
struct UnitHooks {
    std::function<void()> initialize;
    std::function<void()> finalize;
};

// Names of the units in start-up order: "AdvDialogs", "uLogBasic", "uUtilsBasic",
// "OrvoSuiteConst", "uLog", "uUtils", "OrvoConst".
const std::vector<std::string>& unitNames();

// Starts every unit not yet started, in order; the dialogs unit through the given hooks (empty
// hooks: nothing to do for it). A unit whose start-up throws stays unstarted, the units after it
// are not started, and the error passes on; finalizeUnits() then shuts down those that started.
void initializeUnits(const UnitHooks& dialogs = {});

// Shuts the started units down in reverse order, each once; a second call does nothing. A unit
// whose shut-down throws counts as shut down; the rest still run, and the first error passes on
// at the end.
void finalizeUnits();

// The units now started, in start-up order.
std::vector<std::string> startedUnits();

// Called with a unit's name and true just before its start-up, false just before its shut-down;
// lets a caller (a test, a start-up trace) follow the order. Empty: no calls.
void setUnitObserver(std::function<void(std::string_view unit, bool starting)> observer);

} // namespace suite

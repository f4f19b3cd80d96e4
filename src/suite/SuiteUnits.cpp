/*
 * Starts the units in table order and shuts them down in reverse, with gStarted as the single
 * record of what is running. initializeUnits() appends a unit only after its start-up has
 * returned, and finalizeUnits() takes units off the end until none is left, so after a start-up
 * that broke off it clears up just the units that did start. The record and the observer are
 * globals used without a lock.
 */
#include "suite/SuiteUnits.h"

#include "suite/OrvoConst.h"
#include "suite/OrvoSuiteConst.h"
#include "suite/uLog.h"
#include "suite/uLogBasic.h"
#include "suite/uUtils.h"
#include "suite/uUtilsBasic.h"

#include <exception>

namespace suite {

namespace {

struct Unit {
    std::string name;
    std::function<void()> initialize;
    std::function<void()> finalize;
};

std::vector<Unit> gStarted; // in start-up order
std::function<void(std::string_view, bool)> gObserver;

// Built afresh on each call, so the caller may move units out of it. The order of the rows is the
// start-up order.
std::vector<Unit> unitTable(const UnitHooks& dialogs) {
    return {
        {"AdvDialogs", dialogs.initialize, dialogs.finalize},
        {"uLogBasic", uLogBasic::initialize, uLogBasic::finalize},
        {"uUtilsBasic", uUtilsBasic::InitUUtils, uUtilsBasic::FinalizeUUtils},
        {"OrvoSuiteConst", OrvoSuiteConst::initialize, OrvoSuiteConst::finalize},
        {"uLog", uLog::initialize, uLog::finalize},
        {"uUtils", uUtils::InitUUtils, uUtils::FinalizeUUtils},
        {"OrvoConst", OrvoConst::initialize, OrvoConst::finalize},
    };
}

bool isStarted(const std::string& name) {
    for (const auto& unit : gStarted) {
        if (unit.name == name)
            return true;
    }
    return false;
}

} // namespace

const std::vector<std::string>& unitNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& unit : unitTable({}))
            result.push_back(unit.name);
        return result;
    }();
    return names;
}

void initializeUnits(const UnitHooks& dialogs) {
    for (auto& unit : unitTable(dialogs)) {
        // Running units are skipped, so a repeated call resumes after a failure. Hooks passed
        // again for a dialogs unit that has started are ignored.
        if (isStarted(unit.name))
            continue;
        if (gObserver)
            gObserver(unit.name, true);
        if (unit.initialize)
            unit.initialize();
        gStarted.push_back(std::move(unit));
    }
}

void finalizeUnits() {
    std::exception_ptr firstError;
    while (!gStarted.empty()) {
        Unit unit = std::move(gStarted.back());
        // Removed before its shut-down runs: a unit that throws would otherwise stay last and the
        // loop would never end.
        gStarted.pop_back();
        try {
            if (gObserver)
                gObserver(unit.name, false);
            if (unit.finalize)
                unit.finalize();
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

std::vector<std::string> startedUnits() {
    std::vector<std::string> names;
    for (const auto& unit : gStarted)
        names.push_back(unit.name);
    return names;
}

void setUnitObserver(std::function<void(std::string_view unit, bool starting)> observer) {
    gObserver = std::move(observer);
}

} // namespace suite

// The kinds of failure a handler tells apart: each is caught by its own name and by no other
// kind's; platform::Failure takes every failure of ours, and never a stop or the silent abort. A
// misuse of the data layer is no failure of ours either. A stop derives from no exception type,
// so that not even a handler of std::exception takes it.

#include "data/DatabaseError.h"
#include "data/UsageError.h"
#include "engine/ConversionRun.h"
#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "platform/RegistryService.h"
#include "suite/Exceptions.h"
#include "suite/InOutError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using Raise = std::function<void()>;

template <typename Kind>
bool takenBy(const Raise& raise) {
    try {
        raise();
    } catch (const Kind&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// Every name a handler catches by.
const std::vector<std::pair<std::string, bool (*)(const Raise&)>> kHandlers = {
    {"Failure", &takenBy<platform::Failure>},
    {"Error", &takenBy<suite::Error>},
    {"EDatabaseError", &takenBy<data::EDatabaseError>},
    {"RegistryFileError", &takenBy<platform::RegistryFileError>},
    {"ReportFailure", &takenBy<engine::ReportFailure>},
    {"Interrupted", &takenBy<platform::Interrupted>},
    {"ReportInterrupted", &takenBy<engine::ReportInterrupted>},
    {"EAbort", &takenBy<suite::EAbort>},
    {"UsageError", &takenBy<data::UsageError>},
    {"std::exception", &takenBy<std::exception>},
};

struct KindCase {
    const char* name;
    Raise raise;
    std::set<std::string> takenBy;
    std::string what;
};

// An I/O error's text is the system's own: Windows' message for its error code, else the C
// library's.
#ifdef _WIN32
const std::error_category& kSystemErrors = std::system_category();
#else
const std::error_category& kSystemErrors = std::generic_category();
#endif

TEST(ErrorKinds, EachKindIsCaughtByItsOwnNameAndNoOtherKinds) {
    const engine::ConversionSummary summary;
    const KindCase cases[] = {
        {"general",
         [] { throw suite::Error("Field 'X' not found"); },
         {"Failure", "Error", "std::exception"},
         "Field 'X' not found"},
        {"file refused",
         [] { throw suite::EInOutError(ENOENT); },
         {"Failure", "Error", "std::exception"},
         "I/O error 2: " + kSystemErrors.message(ENOENT)},
        {"database",
         [] { throw data::EDatabaseError("lock time-out on wait", 335544336); },
         {"Failure", "EDatabaseError", "std::exception"},
         "lock time-out on wait"},
        {"settings",
         [] { throw platform::RegistryFileError("Cannot read the registry hive"); },
         {"Failure", "RegistryFileError", "std::exception"},
         "Cannot read the registry hive"},
        {"report",
         [&] { throw engine::ReportFailure("the report failed", summary); },
         {"Failure", "ReportFailure", "std::exception"},
         "the report failed"},
        {"stop",
         [] { throw platform::Interrupted(15); },
         {"Interrupted"},
         "Interrupted by signal 15"},
        {"stop from elsewhere",
         [] { throw platform::Interrupted(0); },
         {"Interrupted"},
         "Interrupted"},
        {"stop in the report",
         [&] { throw engine::ReportInterrupted(2, summary); },
         {"Interrupted", "ReportInterrupted"},
         "Interrupted by signal 2"},
        {"silent abort",
         [] { throw suite::EAbort(); },
         {"EAbort", "std::exception"},
         "Operation aborted"},
        {"misuse",
         [] { throw data::UsageError("The query is not open"); },
         {"UsageError", "std::exception"},
         "The query is not open"},
    };
    for (const auto& c : cases) {
        std::set<std::string> taken;
        for (const auto& [name, takes] : kHandlers)
            if (takes(c.raise))
                taken.insert(name);
        EXPECT_EQ(taken, c.takenBy) << c.name;
        try {
            c.raise();
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.what.c_str()) << c.name;
        } catch (const platform::Interrupted& stop) {
            EXPECT_STREQ(stop.what(), c.what.c_str()) << c.name;
        }
    }
}

} // namespace

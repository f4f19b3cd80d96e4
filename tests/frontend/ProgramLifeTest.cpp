// The start-up and shut-down every front end goes through: what a failure tells the operator,
// a unit that cannot start, and the end.

#include "frontend/ProgramLife.h"

#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "suite/Exceptions.h"
#include "suite/SuiteUnits.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct MessageCase {
    const char* name;
    std::function<void()> raise;
    std::optional<std::string> told;
};

std::exception_ptr caught(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(ProgramLife, FailureMessageTellsFailuresAndKeepsQuietOnAbortAndStop) {
    const std::vector<MessageCase> cases = {
        {"silent abort", [] { throw suite::EAbort(); }, std::nullopt},
        {"stop by a signal", [] { throw platform::Interrupted(2); }, std::nullopt},
        {"stop asked otherwise", [] { throw platform::Interrupted(0); }, std::nullopt},
        {"our failure", [] { throw platform::Failure("No settings"); }, "No settings"},
        {"suite error", [] { throw suite::Error("Cannot load the icon"); }, "Cannot load the icon"},
        {"library failure", [] { throw std::runtime_error("bad_alloc-ish"); }, "bad_alloc-ish"},
        {"no message at all", [] { throw 42; }, "Unknown failure"},
    };
    for (const MessageCase& c : cases)
        EXPECT_EQ(frontend::failureMessage(caught(c.raise)), c.told) << c.name;
}

TEST(ProgramLife, UnitThatCannotStartIsReportedAndEndsTheStart) {
    std::vector<std::string> reported;
    int dialogsFinalized = 0;
    const bool started = frontend::startUnits(
        {[] { throw platform::Failure("broken setting"); }, [&] { ++dialogsFinalized; }},
        [&](std::exception_ptr failure) {
            reported.push_back(frontend::failureMessage(failure).value_or("(quiet)"));
        });
    EXPECT_FALSE(started);
    EXPECT_EQ(reported, std::vector<std::string>{"broken setting"});
    EXPECT_TRUE(suite::startedUnits().empty());
    EXPECT_EQ(dialogsFinalized, 0); // a unit that never started is not shut down
}

TEST(ProgramLife, EndClosesTheWindowOnceAndReportsNothingWithoutAModule) {
    int closed = 0;
    int reports = 0;
    frontend::endProgram([&] { ++closed; }, [&](std::exception_ptr) { ++reports; });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(reports, 0);
}

} // namespace

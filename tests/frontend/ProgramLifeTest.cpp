// The start-up and shut-down every front end goes through: what a failure tells the operator,
// a unit that cannot start, and the end.

#include "frontend/ProgramLife.h"

#include "data/dm_main.h"
#include "suite/uOrvoReg.h"
#include "support/FirebirdServer.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/RegistrySandbox.h"

#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "suite/Exceptions.h"
#include "suite/SuiteUnits.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An empty told means that the operator must hear nothing, which differs from an empty message.
struct MessageCase {
    const char* name;
    std::function<void()> raise;
    std::optional<std::string> told;
};

// Turns a throw into the exception_ptr that failureMessage takes. The catch-all also holds types
// outside std::exception, such as the int of the last case; a raise that returns normally gives
// null.
std::exception_ptr caught(const std::function<void()>& raise) {
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// An abort or a stop yields no message, whatever number the stop carries. Other exceptions give
// their what() text unchanged, and one that has no such text gets the fixed fallback.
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

#ifndef _WIN32
// The first start without settings: the operator is told which file to write, not only that
// the connection has no database.
TEST(ProgramLife, AFirstStartWithoutSettingsNamesTheSettingsFile) {
    // Has to outlive openDataModule, and its folder is needed again below to build the expected
    // path.
    const testsupport::RegistrySandbox sandbox;
    std::vector<std::string> reported;
    // A quiet failure is recorded as "(quiet)" and not dropped, so the count below tells "reported
    // without text" from "never reported".
    frontend::openDataModule([&](std::exception_ptr failure) {
        reported.push_back(frontend::failureMessage(failure).value_or("(quiet)"));
    });
    // Comes before the assertions because a failing ASSERT_EQ leaves the test at once and would
    // skip it, leaving the global module to later tests.
    dm_main::destroyDataModule(dm_main::dm);
    ASSERT_EQ(reported.size(), 1u);
    // Root's settings are expected in the machine-wide hive, any other user's in their own, so the
    // file name depends on who runs the test.
    const std::string hive =
        (sandbox.folder() / (geteuid() == 0 ? "HKEY_LOCAL_MACHINE.reg" : "HKEY_CURRENT_USER.reg"))
            .string();
    EXPECT_TRUE(reported[0].starts_with("No database to connect to")) << reported[0];
    EXPECT_NE(reported[0].find("\nWrite the suite's settings into " + hive), std::string::npos)
        << reported[0];
    EXPECT_NE(reported[0].find("Database\\List\\NAME with each database's ServerPath and "
                               "LocalPath"),
              std::string::npos)
        << reported[0];
}

// A password the server refuses: the window's message says where user name and password come
// from, and never shows the password.
TEST(ProgramLife, ARefusedLoginNamesWhereTheUserNameAndPasswordComeFrom) {
    std::string why;
    if (!testsupport::FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    // Locals are destroyed in reverse order, so db goes before the server that it was declared
    // after.
    testsupport::FirebirdServer server;
    testsupport::FirebirdDb db("lifepassword");
    db.disconnect();
    const testsupport::RegistrySandbox sandbox;
    {
        // The block ends the store's life before the data module reads the settings. Marking
        // REMOTE as last used is what makes the module pick this entry.
        uOrvoReg::TOrvoReg store;
        store.writeString(u"Database\\List\\REMOTE", u"ServerPath", server.location(db.path()));
        store.setLastUsedDB(u"REMOTE");
    }
    // Set only once db has been created, so the wrong password meets the data module's login and
    // not the making of the test database.
    const testsupport::ScopedEnv user("ISC_USER", "SYSDBA");
    const testsupport::ScopedEnv wrong("ISC_PASSWORD", "Wr0ng-Pa55word");
    std::vector<std::string> reported;
    frontend::openDataModule([&](std::exception_ptr failure) {
        reported.push_back(frontend::failureMessage(failure).value_or("(quiet)"));
    });
    dm_main::destroyDataModule(dm_main::dm);
    ASSERT_EQ(reported.size(), 1u);
    // The message opens with the server's own refusal and closes with the program's advice on a
    // new line, so the two ends are checked separately.
    EXPECT_TRUE(reported[0].starts_with("Your user name and password are not defined"))
        << reported[0];
    EXPECT_TRUE(reported[0].ends_with("\nSet ISC_USER and ISC_PASSWORD to a user of that server "
                                      "and its password."))
        << reported[0];
    EXPECT_EQ(reported[0].find("Wr0ng-Pa55word"), std::string::npos);
}
#endif

// The first function starts the unit and the second shuts it down. A start that throws must reach
// the reporter exactly once, make startUnits return false and leave no entry in the list of
// started units, which lives outside this test.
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

// Relies on no data module being open; the tests above that open one destroy it again. The window
// must be closed all the same.
TEST(ProgramLife, EndClosesTheWindowOnceAndReportsNothingWithoutAModule) {
    int closed = 0;
    int reports = 0;
    frontend::endProgram([&] { ++closed; }, [&](std::exception_ptr) { ++reports; });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(reports, 0);
}

} // namespace

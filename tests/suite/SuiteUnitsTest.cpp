/*
 * Drives the suite's units through start-up and shut-down and checks order, repeat calls and
 * failures. The fixture lays out a small program tree in a temporary folder and points the host
 * and the command line at it. The tests then call suite::initializeUnits and suite::finalizeUnits,
 * record what the unit observer reports, and compare suite::startedUnits() with what the units'
 * own accessors show. That state is shared by the whole process, so TearDown has to shut
 * everything down before the next test starts.
 */
#include "suite/SuiteUnits.h"
#include "platform/FileSystem.h"
#include "platform/ModulePath.h"
#include "suite/OrvoConst.h"
#include "suite/OrvoSuiteConst.h"
#include "suite/uLog.h"
#include "suite/uLogBasic.h"
#include "suite/uUtils.h"
#include "suite/uUtilsBasic.h"
#include "support/TempDir.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TestAppHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// liveUnits() pairs this list by index with its own array of flags, so a unit added or moved here
// must be added or moved there too.
const std::vector<std::string> kOrder = {"AdvDialogs", "uLogBasic", "uUtilsBasic", "OrvoSuiteConst",
                                         "uLog",       "uUtils",    "OrvoConst"};

// The program Tools/Vellicor below a suite folder that holds the main program; the settings
// stores work in a registry folder of their own.
class SuiteUnits : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(fProgram.parent_path());
        std::ofstream(fProgram) << "program";
        std::ofstream(fTmp / "Suite" / "OrvoMain.exe") << "main";
        fHost.setExeName(platform::fromFsPath(fProgram));
        const std::string arg0 = fProgram.string();
        char* argv[] = {const_cast<char*>(arg0.c_str()), nullptr};
        // One argument and a closing null entry, the same shape that main receives.
        platform::setCommandLine(1, argv);
    }

    // The observer goes first: tests install lambdas that hold references to their own locals,
    // which are gone by now, and finalizeUnits would call them. Finalizing here, not later, also
    // keeps the fixture alive for hooks that captured it.
    void TearDown() override {
        suite::setUnitObserver({});
        // A shut-down hook may throw, and a test may have stopped half-way; neither may keep the
        // command line from being reset below.
        try {
            suite::finalizeUnits();
        } catch (...) {
        }
        platform::setCommandLine(0, nullptr);
    }

    // The units whose state is set up now, in start-up order.
    std::vector<std::string> liveUnits() const {
        std::vector<std::string> live;
        // Asks each unit for visible state instead of trusting startedUnits(), so the two can be
        // checked against each other. The dialogs have only the hooks' flag, which stays false
        // when a test passes other hooks or none.
        const bool state[] = {
            fDialogsLive,
            uLogBasic::instance() != nullptr,
            !uUtilsBasic::clientRoot().empty(),
            !OrvoSuiteConst::appFolder().empty(),
            uLog::instance() != nullptr,
            !uUtils::clientRoot().empty(),
            !OrvoConst::appFolder().empty(),
        };
        for (std::size_t i = 0; i < kOrder.size(); ++i) {
            if (state[i])
                live.push_back(kOrder[i]);
        }
        return live;
    }

    // Both lambdas capture the fixture, so they must not run after it is destroyed. The counters
    // reveal a repeated call that the flag alone would hide.
    suite::UnitHooks dialogHooks() {
        return {[this] {
                    ++fDialogInits;
                    fDialogsLive = true;
                },
                [this] {
                    ++fDialogFinals;
                    fDialogsLive = false;
                }};
    }

#ifndef _WIN32
    testsupport::RegistrySandbox fRegistry;
#endif
    // Must stay above fProgram, whose initializer calls fTmp.path(); members are initialized in
    // order of declaration.
    testsupport::TempDir fTmp;
    fs::path fProgram = fTmp.path() / "Suite" / "Tools" / "Vellicor";
    testsupport::TestAppHost fHost;
    bool fDialogsLive = false;
    int fDialogInits = 0;
    int fDialogFinals = 0;
};

TEST_F(SuiteUnits, NamesInStartUpOrder) {
    EXPECT_EQ(suite::unitNames(), kOrder);
}

TEST_F(SuiteUnits, StartInOrderAndStopInReverse) {
    std::vector<std::string> events;
    // Runs before the unit named is started or stopped. For "+uLog" the position is 4, so the
    // first four units must be live; for "-uLog" the range reaches one further and five must be.
    suite::setUnitObserver([&](std::string_view unit, bool starting) {
        const std::string name(unit);
        events.push_back((starting ? "+" : "-") + name);
        // Starting a unit: exactly the units before it are up. Stopping one: it and those before
        // it are still up.
        const auto at = std::find(kOrder.begin(), kOrder.end(), name);
        // Leaves only the lambda, but that is enough to keep at + 1 from stepping past the end for
        // an unknown name.
        ASSERT_NE(at, kOrder.end());
        const auto upTo = starting ? at : at + 1;
        EXPECT_EQ(liveUnits(), std::vector<std::string>(kOrder.begin(), upTo)) << events.back();
    });

    suite::initializeUnits(dialogHooks());
    EXPECT_EQ(liveUnits(), kOrder);
    EXPECT_EQ(suite::startedUnits(), kOrder);
    suite::finalizeUnits();
    EXPECT_TRUE(liveUnits().empty());
    EXPECT_TRUE(suite::startedUnits().empty());

    const std::vector<std::string> expected = {
        "+AdvDialogs",     "+uLogBasic",   "+uUtilsBasic", "+OrvoSuiteConst", "+uLog",
        "+uUtils",         "+OrvoConst",   "-OrvoConst",   "-uUtils",         "-uLog",
        "-OrvoSuiteConst", "-uUtilsBasic", "-uLogBasic",   "-AdvDialogs"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(fDialogInits, 1);
    EXPECT_EQ(fDialogFinals, 1);
}

TEST_F(SuiteUnits, StartUpLeavesLogsAndFindsTheSuite) {
    suite::initializeUnits();
    // The client roots end with a path delimiter, while the application folders compared below do
    // not.
    const std::u16string suiteRoot =
        platform::fromFsPath(fTmp.path() / "Suite") + platform::kPathDelim;
    EXPECT_EQ(uUtils::clientRoot(), suiteRoot);
    EXPECT_EQ(uUtilsBasic::clientRoot(), suiteRoot);
    EXPECT_EQ(OrvoSuiteConst::appFolder(), platform::fromFsPath(fProgram.parent_path()));
    EXPECT_EQ(OrvoConst::appFolder(), OrvoSuiteConst::appFolder());
    EXPECT_EQ(uUtils::areaNames(),
              (std::vector<std::u16string>{u"Shop", u"Wetstock", u"Forecourt", u"Agency"}));

    const fs::path logs = fProgram.parent_path() / "logs";
    // Stops the test here if the folder is absent, since directory_iterator would throw on it.
    ASSERT_TRUE(fs::is_directory(logs));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(logs))
        files.push_back(entry.path().filename());
    // The weekly file only; the fixed file of the twin waits for its first line.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].string().rfind("Vellicor", 0), 0u);
    EXPECT_EQ(fs::file_size(logs / files[0]), 0u);
    EXPECT_TRUE(fHost.icons().empty());
}

TEST_F(SuiteUnits, StartingTwiceStartsNothingNew) {
    suite::initializeUnits(dialogHooks());
    EXPECT_NO_THROW(suite::initializeUnits(dialogHooks()));
    EXPECT_EQ(fDialogInits, 1);
    EXPECT_EQ(suite::startedUnits(), kOrder);
}

TEST_F(SuiteUnits, FinalizingTwiceDoesNothing) {
    suite::initializeUnits(dialogHooks());
    suite::finalizeUnits();
    int calls = 0;
    // Installed after the first shut-down, so it counts only what the second one reports.
    suite::setUnitObserver([&](std::string_view, bool) { ++calls; });
    EXPECT_NO_THROW(suite::finalizeUnits());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fDialogFinals, 1);
}

TEST_F(SuiteUnits, FailedUnitIsNotFinalized) {
    struct RefusingHost : testsupport::TestAppHost {
        using TestAppHost::TestAppHost;
        void setIcon(const std::u16string&) override { throw std::runtime_error("bad icon"); }
    } refusing(platform::fromFsPath(fProgram));
    // With an icon file in place, start-up reaches setIcon and gets the exception there.
    fs::create_directories(fProgram.parent_path() / "Res");
    std::ofstream(fProgram.parent_path() / "Res" / "Orvo.ico") << "not an icon";

    EXPECT_THROW(suite::initializeUnits(dialogHooks()), std::runtime_error);
    // The last unit, OrvoConst, is the one that fails, so the first six remain started. The error
    // does not roll them back; the caller still has to call finalizeUnits.
    const std::vector<std::string> started(kOrder.begin(), kOrder.end() - 1);
    EXPECT_EQ(suite::startedUnits(), started);

    std::vector<std::string> stopped;
    suite::setUnitObserver([&](std::string_view unit, bool) { stopped.emplace_back(unit); });
    suite::finalizeUnits();
    EXPECT_EQ(stopped, std::vector<std::string>(started.rbegin(), started.rend()));
    EXPECT_EQ(fDialogFinals, 1);
}

TEST_F(SuiteUnits, FailureOfTheFirstUnitStartsNothing) {
    // Throws before the dialogs count as started, so their closing hook must not run and uLogBasic
    // is never reached.
    suite::UnitHooks failing{[] { throw std::runtime_error("no dialogs"); },
                             [this] { ++fDialogFinals; }};
    EXPECT_THROW(suite::initializeUnits(failing), std::runtime_error);
    EXPECT_TRUE(suite::startedUnits().empty());
    EXPECT_EQ(uLogBasic::instance(), nullptr);
    suite::finalizeUnits();
    EXPECT_EQ(fDialogFinals, 0);
}

TEST_F(SuiteUnits, ShutDownErrorStillStopsTheRest) {
    suite::UnitHooks hooks{[] {}, [] { throw std::runtime_error("dialogs refuse"); }};
    suite::initializeUnits(hooks);
    // The dialogs start first and therefore stop last, so their error comes out when the other
    // units are already down. The throwing unit leaves the started list as well, which is why the
    // second call finds nothing to do.
    EXPECT_THROW(suite::finalizeUnits(), std::runtime_error);
    EXPECT_TRUE(suite::startedUnits().empty());
    EXPECT_TRUE(liveUnits().empty());
    EXPECT_NO_THROW(suite::finalizeUnits());
}

} // namespace

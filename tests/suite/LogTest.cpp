/*
 * Exercises two log units: one starts a new file for each ISO week, the other keeps one fixed
 * file. The shared fixture writes a program file in a temporary folder, names it to the
 * application host and on the command line, and puts a clock under the test's control behind the
 * time stamps, so file names and lines can be compared exactly. Tests call initialize, log through
 * instance and read the files back. Both units hold a process-wide instance, so TearDown has to
 * finalize them before the next test starts.
 */
#include "platform/FileSystem.h"
#include "platform/ModulePath.h"
#include "platform/TextConv.h"
#include "platform/UserFolders.h"
#include "suite/Exceptions.h"
#include "suite/InOutError.h"
#include "suite/LogShared.h"
#include "suite/uLog.h"
#include "suite/uLogBasic.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TestAppHost.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using platform::LocalDateTime;
using suite::logging::IsoWeek;
using testsupport::readFile;

// An ISO week runs from Monday to Sunday and belongs to the year that holds its Thursday, so dates
// around New Year can carry a neighbouring year. 1 January 2027 is a Friday; the Thursday of its
// week is 31 December 2026, which gives {2026, 53}.
TEST(IsoWeek, WeekNumberingYearAndWeek) {
    const struct {
        int y, m, d;
        IsoWeek expected;
    } cases[] = {
        {2018, 4, 26, {2018, 17}},  // Thursday
        {2018, 12, 31, {2019, 1}},  // Monday of the week that holds 3 January 2019
        {2021, 1, 1, {2020, 53}},   // Friday after the 53rd Thursday of 2020
        {2020, 12, 31, {2020, 53}}, //
        {2016, 1, 3, {2015, 53}},   // Sunday
        {2016, 1, 4, {2016, 1}},    // the following Monday
        {2019, 12, 30, {2020, 1}},  //
        {2024, 12, 29, {2024, 52}}, //
        {2026, 1, 1, {2026, 1}},    // a Thursday is always in its own year
        {2027, 1, 1, {2026, 53}},   //
        {2018, 1, 1, {2018, 1}},    // a Monday
        {2000, 2, 29, {2000, 9}},   //
    };
    for (const auto& c : cases)
        EXPECT_EQ(suite::logging::isoWeekOf(c.y, c.m, c.d), c.expected)
            << c.y << "-" << c.m << "-" << c.d;
}

// The year keeps its last two digits, so 2000 becomes 00 and 2099 becomes 99, and fields below ten
// get a leading zero.
TEST(LogTimeStamp, TwoDigitFieldsWithTheTimeSeparator) {
    EXPECT_EQ(suite::logging::timeStamp({2018, 4, 26, 14, 5, 9}), u"18-04-26 14:05:09");
    EXPECT_EQ(suite::logging::timeStamp({2000, 1, 2, 0, 0, 0}), u"00-01-02 00:00:00");
    EXPECT_EQ(suite::logging::timeStamp({2099, 12, 31, 23, 59, 59}), u"99-12-31 23:59:59");
}

// A program "Vellicor" in a fresh folder, reported by the application object and named by the
// command line, with a clock the test sets.
class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary stream closes at the end of the statement, so the program file is complete
        // on disk before its path is handed out.
        std::ofstream(fProgram) << "program";
        // Both sources need the name: the weekly log takes it from the application object, its
        // twin from the command line.
        fHost.setExeName(platform::fromFsPath(fProgram));
        // A named string keeps the pointer in argv valid for the whole call below.
        const std::string arg0 = fProgram.string();
        char* argv[] = {const_cast<char*>(arg0.c_str()), nullptr};
        platform::setCommandLine(1, argv);
        // The lambda reads fNow at the moment of the call, so a test moves time just by assigning
        // fNow.
        suite::logging::setClock([this] { return fNow; });
    }

    // The units go first, while the clock they may ask still exists. The clock must then be
    // dropped because it captures this fixture, which is about to be destroyed. A unit the test
    // has already finalized, or never started, makes no trouble here.
    void TearDown() override {
        uLog::finalize();
        uLogBasic::finalize();
        suite::logging::setClock({});
        platform::setCommandLine(0, nullptr);
    }

    // The fixture does not create this folder, so finding it in a test shows that a log unit made
    // it.
    fs::path logs() const { return fTmp.path() / "logs"; }

    testsupport::TempDir fTmp;
    // Built from fTmp, so it has to stay declared after it: members are initialised in order of
    // declaration.
    fs::path fProgram = fTmp / "Vellicor";
    testsupport::TestAppHost fHost;
    LocalDateTime fNow{2018, 4, 26, 14, 5, 9};
};

using WeeklyLog = LogFixture;

TEST_F(WeeklyLog, StartCreatesTheWeeksFileEmpty) {
    const struct {
        LocalDateTime at;
        const char* name;
    } cases[] = {
        {{2018, 4, 26, 14, 5, 9}, "Vellicor201817.log"},
        {{2018, 12, 31, 8, 0, 0}, "Vellicor201901.log"},
        {{2021, 1, 1, 8, 0, 0}, "Vellicor202053.log"},
    };
    for (const auto& c : cases) {
        fNow = c.at;
        uLog::initialize();
        ASSERT_NE(uLog::instance(), nullptr);
        EXPECT_TRUE(fs::is_regular_file(logs() / c.name)) << c.name;
        // Starting creates the file but writes no line into it.
        EXPECT_EQ(fs::file_size(logs() / c.name), 0u) << c.name;
        uLog::finalize();
        EXPECT_EQ(uLog::instance(), nullptr);
    }
    // The three starts share one folder, so the count shows that earlier weeks' files stay and
    // that nothing else is put beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(logs()), fs::directory_iterator()), 3);
}

TEST_F(WeeklyLog, ModuleFileNameKeepsItsExtension) {
    // The year and week follow the whole file name, extension included: "Vellicor.exe" + "201817"
    // + ".log".
    fHost.setExeName(platform::fromFsPath(fTmp / "Vellicor.exe"));
    uLog::initialize();
    EXPECT_TRUE(fs::is_regular_file(logs() / "Vellicor.exe201817.log"));
}

TEST_F(WeeklyLog, SecondStartLeavesTheWeeksFileAlone) {
    uLog::initialize();
    uLog::instance()->logMessage(u"first run");
    const std::string before = readFile(logs() / "Vellicor201817.log");
    ASSERT_FALSE(before.empty());
    uLog::finalize();

    // Four hours later is still week 17, so the second start meets the same file name and must
    // neither truncate the file nor add to it.
    fNow.hour = 18;
    uLog::initialize();
    EXPECT_EQ(readFile(logs() / "Vellicor201817.log"), before);
}

TEST_F(WeeklyLog, LineFormat) {
    uLog::initialize();
    const uLog::CLog* log = uLog::instance();
    log->logMessage(u"Started");
    // An empty message still gets its stamp, the space and the line end. A line break inside a
    // message is written as it is, and the second part gets no stamp of its own.
    fNow.second = 10;
    log->logMessage(u"");
    log->logMessage(u"two\r\nlines");
    EXPECT_EQ(readFile(logs() / "Vellicor201817.log"), "18-04-26 14:05:09 Started\r\n"
                                                       "18-04-26 14:05:10 \r\n"
                                                       "18-04-26 14:05:10 two\r\nlines\r\n");
}

TEST_F(WeeklyLog, MidnightBetweenSundayAndMondayStartsANewFile) {
    fNow = {2018, 4, 29, 23, 59, 59}; // Sunday of week 17
    uLog::initialize();
    uLog::instance()->logMessage(u"late");
    fNow = {2018, 4, 30, 0, 0, 0}; // Monday of week 18
    // The same instance now writes to another file, so the week is worked out for each message and
    // not fixed at initialize.
    uLog::instance()->logMessage(u"early");
    EXPECT_EQ(readFile(logs() / "Vellicor201817.log"), "18-04-29 23:59:59 late\r\n");
    EXPECT_EQ(readFile(logs() / "Vellicor201818.log"), "18-04-30 00:00:00 early\r\n");
}

TEST_F(WeeklyLog, LogFolderRecreatedWhenRemoved) {
    uLog::initialize();
    fs::remove_all(logs());
    // Logging has to make both the folder and the file again, since initialize ran before they
    // were removed.
    uLog::instance()->logMessage(u"again");
    EXPECT_EQ(readFile(logs() / "Vellicor201817.log"), "18-04-26 14:05:09 again\r\n");
}

TEST_F(WeeklyLog, UnwritableFolderIsSilent) {
    // "logs" taken by a file: no folder, no log file, and nobody is told.
    std::ofstream(logs()) << "not a folder";
    EXPECT_NO_THROW(uLog::initialize());
    // The instance exists even though its file could not be made, so callers can go on logging
    // without checking for a failed start.
    ASSERT_NE(uLog::instance(), nullptr);
    EXPECT_NO_THROW(uLog::instance()->logMessage(u"lost"));
    EXPECT_EQ(readFile(logs()), "not a folder");
}

#ifndef _WIN32
// The administrator flag matters only together with the installed flag: the first two rows differ
// in it and give the same folder. A state folder that ends in a slash, as in "/srv/state/", must
// not lead to a double slash.
TEST(LogFolder, BesideTheProgramUnlessInstalled) {
    using suite::logging::LogPlace;
    const struct {
        LogPlace place;
        const char16_t* folder;
    } cases[] = {
        // Run where it was built: beside the program, whoever runs it.
        {{false, false, u"/home/ann/.local/state"}, u"/opt/build/src/app/logs"},
        {{false, true, u"/root/.local/state"}, u"/opt/build/src/app/logs"},
        // Installed: never into the program folder.
        {{true, false, u"/home/ann/.local/state"}, u"/home/ann/.local/state/vellicor/logs"},
        {{true, false, u"/srv/state/"}, u"/srv/state/vellicor/logs"},
        {{true, true, u"/root/.local/state"}, u"/var/log/vellicor"},
        // No home folder: nothing to log into (the root folder, which is not the user's).
        {{true, false, u""}, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suite::logging::logFolderText(u"/opt/build/src/app/Vellicor", c.place), c.folder)
            << platform::toUtf8(c.place.stateFolder) << " installed " << c.place.installed
            << " root " << c.place.administrator;
}

// The install step's marker beside the program: the week's log goes to the user's state
// folder (XDG_STATE_HOME), or /var/log/vellicor for root, and the program folder stays as it was.
TEST_F(WeeklyLog, InstalledProgramLogsOutsideItsFolder) {
    // The marker has to be in place before initialize, which already creates the log file in the
    // chosen folder.
    std::ofstream(fTmp / std::string(platform::kInstalledMarker)) << "installed\n";
    const fs::path state = fTmp / "state";
    testsupport::ScopedEnv stateHome("XDG_STATE_HOME", state.string());
    // A name of this test's own, so that nothing of anybody else's is touched in /var/log.
    const std::string name = "VellicorLogTest" + std::to_string(::getpid());
    fHost.setExeName(platform::fromFsPath(fTmp / name));
    std::ofstream(fTmp / name) << "program";
    // Root gets the system folder whatever XDG_STATE_HOME says, so the expected place depends on
    // who runs the test.
    const bool root = ::geteuid() == 0;
    const fs::path folder = root ? fs::path("/var/log/vellicor") : state / "vellicor" / "logs";
    // Noted before logging, so that the cleanup removes the folder only if this test brought it
    // into being.
    const bool folderExisted = fs::exists(folder);
    const fs::path file = folder / (name + "201817.log");

    uLog::initialize();
    uLog::instance()->logMessage(u"Started");
    uLogBasic::initialize(); // its twin names the program from the command line
    // Asking for the name is enough: the twin creates its file on the first line, and none is
    // logged here, so one file is left to clean up.
    const std::u16string twinFile = uLogBasic::instance()->fileName();
    const std::string written = readFile(file);
    // Cleanup runs before the expectations and reports into ec instead of throwing, so a failed
    // removal does not hide the result. A folder that is not empty is not removed by fs::remove.
    std::error_code ec;
    fs::remove(file, ec);
    if (!folderExisted)
        fs::remove(folder, ec);

    EXPECT_EQ(written, "18-04-26 14:05:09 Started\r\n");
    // The twin still says "Vellicor" because only the application object was renamed; the command
    // line is the one from SetUp.
    EXPECT_EQ(twinFile, platform::fromFsPath(folder / "Vellicor.log"));
    EXPECT_FALSE(fs::exists(logs()));
}
#endif

// A log object made outside create(): it is not the unit's instance.
struct StrayLog : uLog::CLog {};
struct StrayBasicLog : uLogBasic::CLog {};

TEST_F(WeeklyLog, OneInstanceOnly) {
    uLog::initialize();
    uLog::CLog* first = uLog::instance();
    // A second create is refused while an instance exists, and the refusal leaves the first one in
    // place.
    EXPECT_THROW(uLog::CLog::create(), suite::EAbort);
    EXPECT_EQ(uLog::instance(), first);

    StrayLog stray;
    // Destroy is refused for an object that is not the registered instance. The object stays
    // usable, as the message after it shows.
    EXPECT_THROW(stray.Destroy(), suite::EAbort);
    stray.logMessage(u"stray still works");
    EXPECT_EQ(uLog::instance(), first);

    first->Destroy();
    EXPECT_EQ(uLog::instance(), nullptr);
    // Once the instance is destroyed the place is free, and create registers a new object, which
    // TearDown finalizes.
    uLog::CLog* second = uLog::CLog::create();
    EXPECT_EQ(uLog::instance(), second);
}

TEST_F(WeeklyLog, FinalizingWithoutInstanceDoesNothing) {
    EXPECT_NO_THROW(uLog::finalize());
    EXPECT_NO_THROW(uLogBasic::finalize());
}

#ifndef _WIN32
TEST_F(WeeklyLog, FileNameTooLongForTheSystem) {
    // A file name of 250 characters is allowed; with the year, week and ".log" the log file's
    // name is longer than any name the file system takes.
    fHost.setExeName(platform::fromFsPath(fTmp / std::string(250, 'v')));
    // The log name has 250 + 6 + 4 = 260 characters, over the usual limit of 255. Starting keeps
    // quiet about the failure; logging a message reports it.
    EXPECT_NO_THROW(uLog::initialize());
    ASSERT_NE(uLog::instance(), nullptr);
    try {
        uLog::instance()->logMessage(u"too long");
        // FAIL returns from the test, so it is reached only when logMessage did not throw.
        FAIL() << "no error";
    } catch (const suite::EInOutError& e) {
        EXPECT_EQ(e.errorCode(), ENAMETOOLONG);
        EXPECT_STRNE(e.what(), "");
    }
}

TEST_F(WeeklyLog, AnotherWriterKeepsTheFileForItself) {
    uLog::initialize();
    const fs::path file = logs() / "Vellicor201817.log";
    // flock locks belong to the open file description, so this separate open conflicts with the
    // log's own even within one process.
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_NO_THROW(uLog::instance()->logMessage(u"lost"));
    ::close(fd);
    // Closing the descriptor released the lock. The file is still empty, so the message logged
    // meanwhile was dropped, not kept for later.
    EXPECT_EQ(readFile(file), "");
    uLog::instance()->logMessage(u"kept");
    EXPECT_EQ(readFile(file), "18-04-26 14:05:09 kept\r\n");
}

TEST_F(WeeklyLog, LinesUseTheLocalesEncoding) {
    uLog::initialize();
    const fs::path file = logs() / "Vellicor201817.log";
    {
        // The locale is set around the message only, after initialize, so the encoding has to be
        // looked up when the line is written. The è becomes the two bytes C3 A8.
        testsupport::ScopedEnv utf8("LC_ALL", "C.UTF-8");
        uLog::instance()->logMessage(u"Cr\u00e8me");
    }
    EXPECT_EQ(readFile(file), "18-04-26 14:05:09 Cr\xC3\xA8me\r\n");
}
#endif

// The same line on both systems: under the C locale here, in the ANSI code page on Windows.
TEST_F(WeeklyLog, ACharacterTheCodePageCannotShowIsAQuestionMark) {
#ifndef _WIN32
    testsupport::ScopedEnv ascii("LC_ALL", "C");
#endif
    uLog::initialize();
    // U+2FF0 is one UTF-16 unit and U+1F600 is a surrogate pair of two. Each must give a single
    // question mark, so the pair has to be converted as one character.
    uLog::instance()->logMessage(u"Cr\u2ff0me \U0001F600.");
    uLogBasic::initialize();
    uLogBasic::instance()->logMessage(u"Cr\u2ff0me \U0001F600.");
    const std::string line = "18-04-26 14:05:09 Cr?me ?.\r\n";
    EXPECT_EQ(readFile(logs() / "Vellicor201817.log"), line);
    EXPECT_EQ(readFile(logs() / "Vellicor.log"), line);
}

using FixedLog = LogFixture;

TEST_F(FixedLog, OneFileBesideTheProgramCreatedOnFirstLine) {
    uLogBasic::initialize();
    ASSERT_NE(uLogBasic::instance(), nullptr);
    const fs::path file = logs() / "Vellicor.log";
    EXPECT_EQ(uLogBasic::instance()->fileName(), platform::fromFsPath(file));
    EXPECT_TRUE(fs::is_directory(logs()));
    // Unlike the weekly log, starting makes the folder but not the file.
    EXPECT_FALSE(fs::exists(file));

    uLogBasic::instance()->logMessage(u"Started");
    fNow = {2019, 1, 7, 1, 2, 3}; // another week: still the same file
    uLogBasic::instance()->logMessage(u"Later");
    EXPECT_EQ(readFile(file), "18-04-26 14:05:09 Started\r\n19-01-07 01:02:03 Later\r\n");
}

TEST_F(FixedLog, OneInstanceOnly) {
    uLogBasic::initialize();
    uLogBasic::CLog* first = uLogBasic::instance();
    EXPECT_THROW(uLogBasic::CLog::create(), suite::EAbort);
    EXPECT_EQ(uLogBasic::instance(), first);
    StrayBasicLog stray;
    EXPECT_THROW(stray.Destroy(), suite::EAbort);
    EXPECT_EQ(uLogBasic::instance(), first);
    uLogBasic::finalize();
    EXPECT_EQ(uLogBasic::instance(), nullptr);
}

TEST_F(FixedLog, TwinsAreIndependent) {
    uLogBasic::initialize();
    uLog::initialize();
    EXPECT_NE(uLogBasic::instance(), nullptr);
    EXPECT_NE(uLog::instance(), nullptr);
    // Finalizing one unit must leave the other's instance alone, as each keeps its own.
    uLog::finalize();
    EXPECT_NE(uLogBasic::instance(), nullptr);
}

} // namespace

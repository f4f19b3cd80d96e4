/*
 * Checks how the suite's units work out folders: making a folder and ending its path with a
 * delimiter, finding the client root, recording the program's folder and icon, and naming the real
 * program file behind a link. Units that come as twins run through the same parameterized tests,
 * by function pointers or a creation mode, so both must meet the same expectations. File trees are
 * built in temporary folders. The units keep what they found between calls, so the tests that
 * start them also finalize them.
 */
#include "platform/FileSystem.h"
#include "platform/ModulePath.h"
#include "suite/OrvoConst.h"
#include "suite/OrvoSuiteConst.h"
#include "suite/UtilsShared.h"
#include "suite/uOrvoReg.h"
#include "suite/uUtils.h"
#include "suite/uUtilsBasic.h"
#include "support/TempDir.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TestAppHost.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

// Readable test names for the twins' folder creation.
namespace suite::utils {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the enum's own
// namespace.
void PrintTo(FolderCreation how, std::ostream* os) {
    *os << (how == FolderCreation::Always ? "Always" : "WhenMissing");
}
} // namespace suite::utils

namespace {

namespace fs = std::filesystem;
using platform::fromFsPath;
using platform::kPathDelim;

// A string, not a character: adding a bare char16_t to a literal would be pointer arithmetic,
// while D + u"Data" joins text.
const std::u16string D(1, kPathDelim);
// The delimiter of the other family of systems, which is an ordinary character here.
const char16_t kOther = kPathDelim == u'/' ? u'\\' : u'/';

// Makes missing parent folders too, and cuts an existing file down to the single "x".
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

std::u16string text(const fs::path& path) {
    return fromFsPath(path);
}

struct MkFolderTwin {
    const char* unit;
    // The flag asks for the folder to be created; with false only the text of the path is worked
    // on.
    std::u16string (*mkFolder)(std::u16string, bool);
};

void PrintTo(const MkFolderTwin& twin, std::ostream* os) {
    *os << twin.unit;
}

class MkFolder : public ::testing::TestWithParam<MkFolderTwin> {};

// Only the system's own delimiter counts as already present. On POSIX a path ending in "Data\"
// therefore becomes "Data\/", because the backslash belongs to the name.
TEST_P(MkFolder, AppendsOneDelimiterWithoutCreating) {
    const auto mkFolder = GetParam().mkFolder;
    const std::u16string data = D + u"no-such-root-vellicor" + D + u"Data";
    EXPECT_EQ(mkFolder(data, false), data + D);
    EXPECT_EQ(mkFolder(data + D, false), data + D);
    EXPECT_EQ(mkFolder(data + kOther, false), data + kOther + D);
    // Empty input gives the bare delimiter, which names the root and not the current folder.
    EXPECT_EQ(mkFolder(u"", false), D);
    EXPECT_EQ(mkFolder(D, false), D);
    EXPECT_FALSE(fs::exists(platform::toFsPath(data)));
}

// A exists but B and C do not, so making just the last level would fail.
TEST_P(MkFolder, CreatesMissingParentsInTurn) {
    const auto mkFolder = GetParam().mkFolder;
    testsupport::TempDir tmp;
    fs::create_directory(tmp / "A");
    const fs::path c = tmp.path() / "A" / "B" / "C";
    EXPECT_EQ(mkFolder(text(c), true), text(c) + D);
    EXPECT_TRUE(fs::is_directory(c));
    // An existing folder, with and without its delimiter, is fine and keeps its contents.
    touch(c / "keep.txt");
    EXPECT_EQ(mkFolder(text(c) + D, true), text(c) + D);
    EXPECT_TRUE(fs::exists(c / "keep.txt"));
}

// No folder can be made below a regular file, yet the call returns the usual text and throws
// nothing. A caller that needs the folder has to check for it.
TEST_P(MkFolder, FailureIsNotReported) {
    const auto mkFolder = GetParam().mkFolder;
    testsupport::TempDir tmp;
    touch(tmp / "file");
    const fs::path below = tmp.path() / "file" / "sub";
    EXPECT_EQ(mkFolder(text(below), true), text(below) + D);
    EXPECT_FALSE(fs::exists(below));
}

INSTANTIATE_TEST_SUITE_P(Twins, MkFolder,
                         ::testing::Values(MkFolderTwin{"uUtils", &uUtils::mkFolder},
                                           MkFolderTwin{"uUtilsBasic", &uUtilsBasic::mkFolder}));

class ClientRoot : public ::testing::TestWithParam<suite::utils::FolderCreation> {
protected:
    // The program is passed as path text only; several tests name a program file that was never
    // created.
    std::u16string find(const std::u16string& configured, const fs::path& program) {
        return suite::utils::findClientRoot(configured, text(program), GetParam());
    }
    testsupport::TempDir tmp;
};

// The program lies elsewhere, so the answer can come only from the configured folder. Its
// delimiter is added when missing and not doubled when present.
TEST_P(ClientRoot, ConfiguredFolderHoldingTheMainProgram) {
    touch(tmp / "Suite" / "OrvoMain.exe");
    const std::u16string suiteDir = text(tmp / "Suite");
    const fs::path program = tmp.path() / "Elsewhere" / "Vellicor";
    EXPECT_EQ(find(suiteDir, program), suiteDir + D);
    EXPECT_EQ(find(suiteDir + D, program), suiteDir + D);
}

// The second place searched is the program's own folder, which wins over its parent when it holds
// OrvoMain.exe.
TEST_P(ClientRoot, MainProgramBesideThisProgram) {
    touch(tmp / "Suite" / "OrvoMain.exe");
    const std::u16string expected = text(tmp / "Suite") + D;
    EXPECT_EQ(find(u"", tmp.path() / "Suite" / "Vellicor"), expected);
    // A configured folder without the main program does not stop the search.
    EXPECT_EQ(find(text(tmp / "Wrong"), tmp.path() / "Suite" / "Vellicor"), expected);
}

// The last resort is the parent of the program's folder: Suite/Tools/Vellicor gives Suite, whether
// or not OrvoMain.exe is there.
TEST_P(ClientRoot, ParentFolderTakenWithoutLooking) {
    const fs::path program = tmp.path() / "Suite" / "Tools" / "Vellicor";
    touch(program);
    const std::u16string expected = text(tmp / "Suite") + D;
    EXPECT_EQ(find(u"", program), expected);
    EXPECT_EQ(find(text(tmp / "Wrong"), program), expected);
    touch(tmp / "Suite" / "OrvoMain.exe");
    EXPECT_EQ(find(u"", program), expected);
}

TEST_P(ClientRoot, MainProgramMustBeAFile) {
    fs::create_directories(tmp.path() / "Suite" / "OrvoMain.exe");
    const fs::path program = tmp.path() / "Suite" / "Tools" / "Vellicor";
    EXPECT_EQ(find(text(tmp / "Suite"), program), text(tmp / "Suite") + D);
    // Tools is now both the configured folder and the program's own. If a folder named
    // OrvoMain.exe counted as the file, the answer would be Tools; Suite shows that both steps
    // turned it down.
    fs::create_directories(tmp.path() / "Suite" / "Tools" / "OrvoMain.exe");
    EXPECT_EQ(find(text(tmp / "Suite" / "Tools"), program), text(tmp / "Suite") + D);
}

// Just the returned root is made. The program's folder, New/Tools, stays missing, as it served
// only to derive the parent.
TEST_P(ClientRoot, MissingRootIsCreated) {
    const fs::path program = tmp.path() / "New" / "Tools" / "Vellicor";
    EXPECT_EQ(find(u"", program), text(tmp / "New") + D);
    EXPECT_TRUE(fs::is_directory(tmp.path() / "New"));
    EXPECT_FALSE(fs::exists(tmp.path() / "New" / "Tools"));
}

#ifndef _WIN32
// The root has no parent to go up to, and its path is already a delimiter, so the result must be
// "/" and not "//".
TEST_P(ClientRoot, ProgramAtTheFileSystemRoot) {
    ASSERT_FALSE(fs::exists("/OrvoMain.exe"));
    EXPECT_EQ(find(u"", fs::path("/Vellicor")), u"/");
}
#endif

INSTANTIATE_TEST_SUITE_P(Twins, ClientRoot,
                         ::testing::Values(suite::utils::FolderCreation::Always,
                                           suite::utils::FolderCreation::WhenMissing));

#ifndef _WIN32
// The start-up of both utilities units, reading "ProgramFolder" from a sandboxed registry. The
// main unit finds the program through the application object, the twin through the command line;
// both are pointed at the same file here.
struct UtilsTwin {
    const char* unit;
    void (*init)();
    void (*finalize)();
    std::u16string (*clientRoot)();
    const std::vector<std::u16string>& (*areaNames)();
};

void PrintTo(const UtilsTwin& twin, std::ostream* os) {
    *os << twin.unit;
}

class InitUUtils : public ::testing::TestWithParam<UtilsTwin> {
protected:
    // Runs after every test, including those that finalized the unit themselves or whose start
    // threw, so finalize must bear being called again or after a failed start.
    void TearDown() override {
        GetParam().finalize();
        platform::setCommandLine(0, nullptr);
    }

    // Places this program at `program` (the file is created) and starts the unit.
    std::u16string start(const fs::path& program) {
        touch(program);
        // Both sources of the program's path must be set before init, which works out the client
        // root from them.
        fHost.setExeName(text(program));
        const std::string arg0 = program.string();
        char* argv[] = {const_cast<char*>(arg0.c_str()), nullptr};
        platform::setCommandLine(1, argv);
        GetParam().init();
        return GetParam().clientRoot();
    }

    // Must come before start(), since the setting is read during init.
    void configure(const std::u16string& programFolder) {
        uOrvoReg::TOrvoReg().writeString(u"", u"ProgramFolder", programFolder);
    }

    testsupport::RegistrySandbox fRegistry;
    testsupport::TempDir fTmp;
    testsupport::TestAppHost fHost;
};

TEST_P(InitUUtils, ConfiguredFolderWithOrWithoutDelimiter) {
    touch(fTmp / "Suite" / "OrvoMain.exe");
    const std::u16string suiteDir = text(fTmp / "Suite");
    for (const std::u16string& value : {suiteDir, suiteDir + D}) {
        configure(value);
        EXPECT_EQ(start(fTmp.path() / "Elsewhere" / "Vellicor"), suiteDir + D);
        // Ends this round so that the second value is read by a fresh start, not answered from the
        // first one's state.
        GetParam().finalize();
    }
}

TEST_P(InitUUtils, NoSettingAndTheMainProgramBesideThisOne) {
    touch(fTmp / "Suite" / "OrvoMain.exe");
    EXPECT_EQ(start(fTmp.path() / "Suite" / "Vellicor"), text(fTmp / "Suite") + D);
}

// All three steps are passed through: the configured folder does not exist, Tools holds no main
// program, and so the parent Suite is taken.
TEST_P(InitUUtils, WrongSettingFallsBackToTheParentFolder) {
    configure(text(fTmp / "Nowhere"));
    EXPECT_EQ(start(fTmp.path() / "Suite" / "Tools" / "Vellicor"), text(fTmp / "Suite") + D);
}

TEST_P(InitUUtils, AreaNamesAndShutDown) {
    EXPECT_TRUE(GetParam().areaNames().empty());
    EXPECT_EQ(GetParam().clientRoot(), u"");
    start(fTmp.path() / "Suite" / "Vellicor");
    EXPECT_EQ(GetParam().areaNames(),
              (std::vector<std::u16string>{u"Shop", u"Wetstock", u"Forecourt", u"Agency"}));
    GetParam().finalize();
    EXPECT_TRUE(GetParam().areaNames().empty());
    EXPECT_EQ(GetParam().clientRoot(), u"");
}

// The error leaves init instead of being treated as "no setting", and no client root is left
// behind.
TEST_P(InitUUtils, SettingOfTheWrongTypeStopsTheStartUp) {
    uOrvoReg::TOrvoReg().writeInteger(u"", u"ProgramFolder", 42);
    EXPECT_THROW(start(fTmp.path() / "Suite" / "Vellicor"), suite::ERegistryException);
    EXPECT_EQ(GetParam().clientRoot(), u"");
}

INSTANTIATE_TEST_SUITE_P(
    Twins, InitUUtils,
    ::testing::Values(UtilsTwin{"uUtils", &uUtils::InitUUtils, &uUtils::FinalizeUUtils,
                                &uUtils::clientRoot, &uUtils::areaNames},
                      UtilsTwin{"uUtilsBasic", &uUtilsBasic::InitUUtils,
                                &uUtilsBasic::FinalizeUUtils, &uUtilsBasic::clientRoot,
                                &uUtilsBasic::areaNames}));
#endif

TEST(ApplicationFolder, FolderPartMadeAbsoluteWithoutTrailingDelimiter) {
    // The root is "/" on POSIX and a drive such as "C:\" on Windows, so the last check expects an
    // empty text or "C:".
    const std::u16string root = text(fs::current_path().root_path());
    const std::u16string apps = root + u"Apps";
    // None of these folders needs to exist: "." and "x/.." are resolved in the text, and a
    // relative path is completed from the current folder.
    EXPECT_EQ(OrvoSuiteConst::applicationFolderOf(apps + D + u"Vellicor"), apps);
    EXPECT_EQ(OrvoSuiteConst::applicationFolderOf(apps + D + u"." + D + u"x" + D + u".." + D +
                                                  u"Vellicor"),
              apps);
    EXPECT_EQ(OrvoSuiteConst::applicationFolderOf(u"rel" + D + u"Vellicor"),
              text(fs::current_path() / "rel"));
    // Only one trailing delimiter goes: the file-system root loses its only one.
    EXPECT_EQ(OrvoSuiteConst::applicationFolderOf(root + u"Vellicor"),
              root.substr(0, root.size() - 1));
}

// Each unit keeps its own copy of the folder, taken from the host's program path, and gives it up
// in its own finalize.
TEST(ApplicationFolder, BothUnitsRecordTheProgramFolder) {
    testsupport::TempDir tmp;
    testsupport::TestAppHost host(text(tmp / "Vellicor"));
    EXPECT_EQ(OrvoSuiteConst::appFolder(), u"");
    OrvoSuiteConst::initialize();
    OrvoConst::initialize();
    EXPECT_EQ(OrvoSuiteConst::appFolder(), text(tmp.path()));
    EXPECT_EQ(OrvoConst::appFolder(), text(tmp.path()));
    OrvoConst::finalize();
    OrvoSuiteConst::finalize();
    EXPECT_EQ(OrvoSuiteConst::appFolder(), u"");
    EXPECT_EQ(OrvoConst::appFolder(), u"");
}

TEST(OrvoConstIcon, OnlyAnIconFileBesideTheProgramIsHandedOver) {
    testsupport::TempDir tmp;
    testsupport::TestAppHost host(text(tmp / "Vellicor"));

    // Initialize is repeated below without a finalize in between, so the host's list shows what
    // all the calls so far handed over.
    OrvoConst::initialize();
    EXPECT_TRUE(host.icons().empty());

    fs::create_directories(tmp.path() / "Res" / "Orvo.ico"); // a folder is no icon file
    OrvoConst::initialize();
    EXPECT_TRUE(host.icons().empty());

    // The folder has to go first, as a file of the same name could not be written in its place.
    fs::remove(tmp.path() / "Res" / "Orvo.ico");
    touch(tmp / "Res" / "Orvo.ico");
    OrvoConst::initialize();
    ASSERT_EQ(host.icons().size(), 1u);
    EXPECT_EQ(host.icons()[0], text(tmp.path() / "Res" / "Orvo.ico"));
    OrvoConst::finalize();
}

// A refused icon is not swallowed: the host's exception leaves initialize, and finalize is still
// called to clear what was set before it.
TEST(OrvoConstIcon, IconLoadingErrorsPassOn) {
    struct RefusingHost : testsupport::TestAppHost {
        using TestAppHost::TestAppHost;
        void setIcon(const std::u16string&) override { throw std::runtime_error("not an icon"); }
    };
    testsupport::TempDir tmp;
    RefusingHost host(text(tmp / "Vellicor"));
    touch(tmp / "Res" / "Orvo.ico");
    EXPECT_THROW(OrvoConst::initialize(), std::runtime_error);
    OrvoConst::finalize();
}

// Started through a symbolic link, both twins name the real program file: the logs and settings
// beside it are the same however the program is started.
TEST(ModulePath, BothTwinsNameTheRealFileBehindALink) {
    // A relative link target would be looked up from the link's folder, not from the current one.
    const fs::path probe = fs::absolute(fs::path(VELLICOR_MODULE_PATH_PROBE));
    testsupport::TempDir tmp;
    // Keeps the extension, which Windows needs to start the link as a program.
    const fs::path link = tmp / ("Vellicor" + probe.extension().string());
#ifdef _WIN32
    // Wine 8 answers success without making the link; real Windows makes it (for an ordinary
    // user with developer mode on).
    const bool made = CreateSymbolicLinkW(link.wstring().c_str(), probe.wstring().c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Gives the attributes of the link itself, not of its target. The invalid value has all bits
    // set and would pass the reparse-point test, so it is ruled out first.
    const DWORD attributes = GetFileAttributesW(link.wstring().c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system made no symbolic link";
#else
    fs::create_symlink(probe, link);
    ASSERT_TRUE(fs::is_symlink(link));
#endif

    const testsupport::ProgramRun run = testsupport::runProgram(link, {});
    EXPECT_EQ(run.code, 0) << run.err;
    std::string output = run.out;
    // Windows text output ends lines with "\r\n"; without this the "\r" would stay on the end of
    // the paths.
    std::erase(output, '\r');
    const auto lineEnd = output.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << output;
    const std::string fromHost = output.substr(0, lineEnd);
    // The second line without its newline: in "/a\n/b\n" the breaks are at 2 and 5, so 5 - 2 - 1 =
    // 2 characters are taken from 3, "/b".
    const std::string fromCommandLine =
        output.substr(lineEnd + 1, output.find('\n', lineEnd + 1) - lineEnd - 1);
    EXPECT_EQ(fromHost, fromCommandLine);
    // The name tells the real file from the link, which is called Vellicor. The equivalence check
    // below follows links and would accept either path.
    EXPECT_EQ(fs::path(fromCommandLine).filename(), probe.filename());
    EXPECT_TRUE(fs::equivalent(fs::path(fromCommandLine), probe));
#ifndef _WIN32
    EXPECT_EQ(fs::path(fromCommandLine), fs::canonical(probe));
#endif
}

} // namespace

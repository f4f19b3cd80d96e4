// What the programs do for the user who runs them: the locale from the environment, private
// run-time folders, the folders they may use, and settings files they cannot read.

#ifndef _WIN32

#include "platform/ProgramLocale.h"
#include "platform/RegistryService.h"
#include "platform/UserFolders.h"
#include "support/TempDir.h"
#include "testsupport/OrdinaryUser.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Lets the ordinary user reach the folder (temporary folders are made for their owner only).
const TempDir& openedUp(const TempDir& dir) {
    fs::permissions(dir.path(), fs::perms(0755));
    return dir;
}

TEST(ProgramLocale, TextFromTheEnvironmentNumbersInTheCForm) {
    // The environment's locale, and the text rules a program gets from it.
    const struct {
        const char* environment;
        const char* text;
    } cases[] = {
        {"C.UTF-8", "C.UTF-8"},
        {"C", "C.UTF-8"}, // no locale set: non-ASCII file names still work
        {"POSIX", "C.UTF-8"},
    };
    for (const auto& c : cases) {
        ScopedEnv all("LC_ALL", std::string(c.environment));
        platform::useEnvironmentLocale();
        const std::string text = std::setlocale(LC_CTYPE, nullptr);
        const std::string numbers = std::setlocale(LC_NUMERIC, nullptr);
        const std::string point = std::localeconv()->decimal_point;
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(text, c.text) << c.environment;
        EXPECT_EQ(numbers, "C") << c.environment;
        EXPECT_EQ(point, ".") << c.environment;
    }
}

TEST(InstalledProgram, MarkedByTheFileBesideIt) {
    TempDir dir("vellicor-installed");
    EXPECT_FALSE(platform::isInstalledProgram(dir / "Vellicor"));
    std::ofstream(dir / std::string(platform::kInstalledMarker)) << "installed\n";
    EXPECT_TRUE(platform::isInstalledProgram(dir / "Vellicor"));
    EXPECT_FALSE(platform::isInstalledProgram(dir / "sub" / "Vellicor"));
}

TEST(PrivateRuntimeFolder, MadeForThisUserAloneBelowTheRuntimeOrTempFolder) {
    TempDir dir("vellicor-private");
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
        fs::create_directory(dir / "run");
        std::string problem;
        const auto folder = platform::privateRuntimeFolder("engine", problem);
        ASSERT_TRUE(folder) << problem;
        EXPECT_EQ(*folder, dir / "run" / "engine");
        EXPECT_EQ(modeOf(*folder), 0700u);
        // Found again as it is.
        EXPECT_EQ(platform::privateRuntimeFolder("engine", problem), folder);
    }
    // Without a run-time folder (or with a relative one): the temp folder, named by the user id.
    for (const char* runtime : {static_cast<const char*>(nullptr), "relative/run"}) {
        ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime ? std::optional<std::string>(runtime)
                                                        : std::optional<std::string>());
        ScopedEnv temp("TMPDIR", dir.path().string());
        std::string problem;
        const auto folder = platform::privateRuntimeFolder("engine", problem);
        ASSERT_TRUE(folder) << problem;
        EXPECT_EQ(*folder, dir / ("engine-" + std::to_string(::geteuid())));
        EXPECT_EQ(modeOf(*folder), 0700u);
    }
}

TEST(PrivateRuntimeFolder, SomebodyElsesOrAnOpenOneIsRefused) {
    TempDir dir("vellicor-private");
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms(0755));
    fs::create_directory(dir / "target");
    fs::create_directory_symlink(dir / "target", dir / "link");
    std::ofstream(dir / "file") << "x";
    std::vector<std::string> names = {"open", "link", "file"};
    if (testsupport::canActAsOrdinaryUser()) {
        fs::create_directory(dir / "theirs");
        fs::permissions(dir / "theirs", fs::perms(0700));
        testsupport::giveToOrdinaryUser(dir / "theirs");
        names.push_back("theirs");
    }
    for (const auto& name : names) {
        std::string problem;
        EXPECT_FALSE(platform::privateRuntimeFolder(name, problem)) << name;
        EXPECT_NE(problem.find((dir / name).string()), std::string::npos) << problem;
    }
}

// Root may use any folder: what an ordinary user may use is told by running as one.
TEST(MayUseFolder, AsAnOrdinaryUser) {
    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "needs root, to run the checks as another (ordinary) user";
    const TempDir made("vellicor-folders");
    const TempDir& dir = openedUp(made);
    const auto folder = [&](const char* name, unsigned mode) {
        fs::create_directory(dir / name);
        fs::permissions(dir / name, fs::perms(mode));
        return dir / name;
    };
    // A shared folder like the engine's default lock folder, as another user left it.
    const fs::path groupOnly = folder("group-only", 0770);
    const fs::path openWithTheirFile = folder("open-with-their-file", 0777);
    std::ofstream(openWithTheirFile / "fb_init") << "x";
    fs::permissions(openWithTheirFile / "fb_init", fs::perms(0660));
    const fs::path openWithSharedFile = folder("open-with-shared-file", 0777);
    std::ofstream(openWithSharedFile / "fb_init") << "x";
    fs::permissions(openWithSharedFile / "fb_init", fs::perms(0666));
    const fs::path closedParent = folder("closed-parent", 0755);
    const fs::path openParent = folder("open-parent", 01777);
    std::ofstream(dir / "a-file") << "x";

    const struct {
        fs::path path;
        bool usable;
    } cases[] = {
        {groupOnly, false},
        {openWithTheirFile, false},
        {openWithSharedFile, true},
        {closedParent / "missing", false},
        {openParent / "missing", true},
        {dir / "a-file", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            testsupport::runAsOrdinaryUser([&] { return platform::mayUseFolder(c.path) ? 1 : 0; }),
            c.usable ? 1 : 0)
            << c.path;
}

// Settings that exist but cannot be read are an error naming the file, not "no settings"; a file
// that can be read is read, whether or not it may be written.
TEST(HiveFile, UnreadableIsAnErrorReadOnlyIsRead) {
    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "needs root, to run the reads as another (ordinary) user";
    const TempDir made("vellicor-hive-access");
    const TempDir& dir = openedUp(made);
    const std::string hive = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\SOFTWARE\\Korvane]\r\n\"Name\"=\"Shop\"\r\n";
    const auto settings = [&](const char* name, unsigned fileMode, unsigned folderMode) {
        const fs::path folder = dir / name;
        fs::create_directory(folder);
        std::ofstream(folder / "HKEY_CURRENT_USER.reg", std::ios::binary) << hive;
        fs::permissions(folder / "HKEY_CURRENT_USER.reg", fs::perms(fileMode));
        fs::permissions(folder, fs::perms(folderMode));
        return folder;
    };
    // 0: read, 1: an error naming the file, 2: anything else.
    const auto readAs = [](const fs::path& folder) {
        return testsupport::runAsOrdinaryUser([&] {
            ScopedEnv env("VELLICOR_REGISTRY_DIR", folder.string());
            try {
                const auto key = platform::RegistryKey::open(
                    platform::RootKey::CurrentUser, u"SOFTWARE\\Korvane", platform::KeyAccess::Read,
                    platform::OpenMode::Existing);
                platform::RegValue value;
                return key && key.queryValue(u"Name", value) == platform::RegStatus::Ok ? 0 : 2;
            } catch (const platform::RegistryFileError& e) {
                const std::string file = (folder / "HKEY_CURRENT_USER.reg").string();
                return std::string(e.what()).find(file) != std::string::npos ? 1 : 2;
            }
        });
    };
    EXPECT_EQ(readAs(settings("read-only", 0444, 0755)), 0);
    EXPECT_EQ(readAs(settings("unreadable-file", 0600, 0755)), 1);
    EXPECT_EQ(readAs(settings("closed-folder", 0644, 0700)), 1);
}

} // namespace

#endif

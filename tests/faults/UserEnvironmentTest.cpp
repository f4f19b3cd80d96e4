// The programs as people outside the lab run them: started in a clean environment (what a
// session or a script hands over, nothing of the test's), by an ordinary user, with a
// non-ASCII database path, with settings files the user may read but not write, or not read.

#ifndef _WIN32

#include "FaultSupport.h"
#include "ShopGen.h"
#include "data/Connection.h"
#include "data/Transaction.h"
#include "platform/ProgramLocale.h"
#include "platform/TextConv.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/OrdinaryUser.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Program;
using testsupport::ProgramRun;

constexpr auto kHang = 60s;
const std::string kNonAscii = "Ost M\xc3\xbchle"; // "Ost Mühle" in UTF-8

enum class As { Root, OrdinaryUser };

// A clean environment with only the given variables, a search path and the sanitizers' options
// where the test has them; as the ordinary user without supplementary groups when asked.
testsupport::ProgramOptions startedAs(std::vector<std::string> environment, As as) {
    environment.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    testsupport::ProgramOptions options{.environment = std::move(environment),
                                        .cleanEnvironment = true};
    if (as == As::OrdinaryUser)
        options.user = testsupport::ordinaryUser();
    return options;
}

std::unique_ptr<Program> start(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& environment, As as = As::Root) {
    return std::make_unique<Program>(program, args, startedAs(environment, as));
}

ProgramRun run(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, As as = As::Root) {
    return testsupport::runProgram(program, args, startedAs(environment, as));
}

// This process under a UTF-8 locale, as the programs take it, for the paths it opens itself.
struct Utf8Locale {
    testsupport::ScopedEnv all{"LC_ALL", std::string("C.UTF-8")};
    Utf8Locale() { platform::useEnvironmentLocale(); }
    ~Utf8Locale() { std::setlocale(LC_ALL, "C"); }
};

// A folder of the test's that the ordinary user may enter (temporary folders are their owner's).
struct UserFolder {
    testsupport::TempDir dir{"vellicor-user-env"};
    UserFolder() { fs::permissions(dir.path(), fs::perms(0755)); }
    fs::path operator/(const std::string& name) const { return dir / name; }
    // A temp folder for the user's private engine lock folder, so that it goes with the test.
    fs::path userTemp() const {
        const fs::path tmp = dir / "tmp";
        fs::create_directories(tmp);
        fs::permissions(tmp, fs::perms(01777));
        return tmp;
    }
};

// The sample shop at the path, made here (as root), then handed to the ordinary user with its
// folder when asked.
void makeShop(const fs::path& file, As owner = As::Root) {
    fs::create_directories(file.parent_path());
    {
        data::Connection conx;
        shopgen::createShopDatabase(conx, platform::fromUtf8(file.string()));
        shopgen::fillSample(conx);
        shopgen::finishShopDatabase(conx);
    }
    if (owner == As::OrdinaryUser)
        testsupport::giveToOrdinaryUser(file.parent_path());
}

// Settings naming the file as the current database: a hive of the current user, or of the
// local machine (where root's settings are).
std::string hiveNaming(const fs::path& file, const std::string& root = "HKEY_CURRENT_USER") {
    const std::string key = "[" + root + "\\SOFTWARE\\Korvane\\Orvo\\Database";
    return "Windows Registry Editor Version 5.00\r\n\r\n" + key + "]\r\n" +
           "\"DefaultDatabase\"=\"SHOP\"\r\n\r\n" + key + "\\List\\SHOP]\r\n" +
           "\"ServerPath\"=\"" + file.string() + "\"\r\n\"LocalPath\"=\"" + file.string() +
           "\"\r\n";
}

void writeHive(const fs::path& folder, const std::string& text,
               const std::string& root = "HKEY_CURRENT_USER") {
    fs::create_directories(folder);
    std::ofstream(folder / (root + ".reg"), std::ios::binary) << text;
}

std::string fingerprint(const fs::path& file) {
    return faults::fingerprint(platform::fromUtf8(file.string()));
}

TEST(NonAsciiPath, ConverterAndGeneratorUnderAUtf8OrNoLocale) {
    const Utf8Locale utf8Here;
    // A UTF-8 locale as a desktop session sets it, and none at all (LC_ALL=C, as cron gives).
    for (const std::string locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        const UserFolder home;
        const fs::path file = home / kNonAscii / "east.fdb";
        fs::create_directories(file.parent_path());
        const std::vector<std::string> env = {locale, "HOME=" + home.dir.path().string()};

        const ProgramRun made = run(VELLICOR_SHOPGEN_EXE, {file.string()}, env);
        ASSERT_EQ(made.code, 0) << locale << ": " << made.err;
        ASSERT_TRUE(fs::is_regular_file(file)) << locale;
        const std::string before = fingerprint(file);

        const ProgramRun converted =
            run(VELLICOR_CONVERT_EXE, {"--location", file.string(), "--backup-done"}, env);
        EXPECT_EQ(converted.code, 0) << locale << ": " << converted.err;
        EXPECT_NE(fingerprint(file), before) << locale;
    }
}

// An ordinary user with nothing but their own settings (a current-user hive in their home):
// the engine's default lock folder is root's, so the converter takes a private one and says so.
TEST(OrdinaryUser, ConvertsAnEmbeddedDatabase) {
    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "needs root, to run the converter as another (ordinary) user";
    const UserFolder base;
    const fs::path file = base / "shop" / "shop.fdb";
    makeShop(file, As::OrdinaryUser);
    const fs::path home = base / "home";
    writeHive(home / ".config" / "vellicor", hiveNaming(file));
    const fs::path tmp = base.userTemp();
    testsupport::giveToOrdinaryUser(home);
    const std::string before = fingerprint(file);

    const auto user = testsupport::ordinaryUser();
    const fs::path lockFolder = tmp / ("vellicor-firebird-" + std::to_string(user.uid));
    const ProgramRun converted =
        run(VELLICOR_CONVERT_EXE, {"--backup-done", "--verbose"},
            {"HOME=" + home.string(), "TMPDIR=" + tmp.string()}, As::OrdinaryUser);
    EXPECT_EQ(converted.code, 0) << converted.err;
    EXPECT_NE(converted.err.find("Embedded engine lock folder: " + lockFolder.string()),
              std::string::npos)
        << converted.err;
    EXPECT_TRUE(fs::is_directory(lockFolder));
    EXPECT_NE(fingerprint(file), before);
}

// Two converters on one file, each with the engine's lock files in a folder of its own (two
// users): the engine takes the file for itself, so the second is refused and changes nothing.
TEST(OrdinaryUser, CannotWriteAFileAnotherEngineHolds) {
    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "needs root, to run the converter as another (ordinary) user";
    const UserFolder base;
    const fs::path file = base / "shop" / "shop.fdb";
    makeShop(file, As::OrdinaryUser);
    const fs::path tmp = base.userTemp();
    const std::string before = fingerprint(file);

    data::Connection holder; // this process's engine, with the default lock folder
    holder.setParam(u"Database", platform::fromUtf8(file.string()));
    data::Transaction held(holder);
    const ProgramRun refused =
        run(VELLICOR_CONVERT_EXE, {"--location", file.string(), "--backup-done"},
            {"HOME=/nonexistent", "TMPDIR=" + tmp.string()}, As::OrdinaryUser);
    held.rollback();
    holder.close();
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_NE(refused.err.find("Database already opened with engine instance"), std::string::npos)
        << refused.err;
    EXPECT_EQ(fingerprint(file), before);
}

// Settings the user may read but not write (an administrator's copy) are listed, named, and
// used; settings the user may not read at all are an error naming the file, exit code 5.
TEST(OrdinaryUser, ReadOnlySettingsAreReadUnreadableOnesAreAnError) {
    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "needs root, to run the converter as another (ordinary) user";
    const UserFolder base;
    const fs::path file = base / "shop" / "shop.fdb";
    makeShop(file, As::OrdinaryUser);
    const fs::path tmp = base.userTemp();
    const auto settingsIn = [&](const std::string& name, unsigned fileMode, unsigned folderMode) {
        const fs::path folder = base / name;
        writeHive(folder, hiveNaming(file));
        fs::permissions(folder / "HKEY_CURRENT_USER.reg", fs::perms(fileMode));
        fs::permissions(folder, fs::perms(folderMode));
        return std::vector<std::string>{"HOME=/nonexistent",
                                        "VELLICOR_REGISTRY_DIR=" + folder.string(),
                                        "TMPDIR=" + tmp.string()};
    };
    const std::string before = fingerprint(file);

    const auto readOnly = settingsIn("read-only", 0444, 0755);
    const std::string hive = (base / "read-only" / "HKEY_CURRENT_USER.reg").string();
    const ProgramRun listed = run(VELLICOR_CONVERT_EXE, {"--list"}, readOnly, As::OrdinaryUser);
    EXPECT_EQ(listed.code, 0) << listed.err;
    EXPECT_NE(listed.out.find("* SHOP "), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Settings: " + hive + "\n"), std::string::npos) << listed.out;
    const ProgramRun converted =
        run(VELLICOR_CONVERT_EXE, {"--backup-done"}, readOnly, As::OrdinaryUser);
    EXPECT_EQ(converted.code, 0) << converted.err;
    EXPECT_NE(fingerprint(file), before);

    const auto unreadableFile = settingsIn("unreadable-file", 0600, 0755);
    const auto closedFolder = settingsIn("closed-folder", 0644, 0700);
    for (const auto& [environment, folder] :
         {std::pair(unreadableFile, "unreadable-file"), std::pair(closedFolder, "closed-folder")}) {
        const std::string named = (base / folder / "HKEY_CURRENT_USER.reg").string();
        for (const auto& args :
             {std::vector<std::string>{"--list"}, std::vector<std::string>{"--dry-run"},
              std::vector<std::string>{"--all", "--dry-run"}}) {
            const ProgramRun refused =
                run(VELLICOR_CONVERT_EXE, args, environment, As::OrdinaryUser);
            EXPECT_EQ(refused.code, 5) << folder << " " << args.front() << ": " << refused.err;
            EXPECT_NE(refused.err.find(named), std::string::npos) << refused.err;
            EXPECT_EQ(refused.out, "") << folder;
        }
    }
}

#ifdef VELLICOR_WINDOW_EXE

// The window opens the database its settings name: a non-ASCII path under a UTF-8 locale, and as
// an ordinary user with the engine's lock files in a folder of their own. It is then ended by
// its pid (SIGTERM: as if closed).
TEST(Window, OpensItsDatabaseForAnOrdinaryUserOnANonAsciiPath) {
    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "needs root, to run the window as another (ordinary) user";
    const Utf8Locale utf8Here;
    const UserFolder base;
    const fs::path file = base / kNonAscii / "east.fdb";
    makeShop(file, As::OrdinaryUser);
    const fs::path home = base / "home";
    writeHive(home / ".config" / "vellicor", hiveNaming(file));
    testsupport::giveToOrdinaryUser(home);
    const fs::path tmp = base.userTemp();

    // Root works in the machine's settings: those of a folder of the test's.
    writeHive(base / "machine", hiveNaming(file, "HKEY_LOCAL_MACHINE"), "HKEY_LOCAL_MACHINE");

    for (const As as : {As::Root, As::OrdinaryUser}) {
        SCOPED_TRACE(as == As::Root ? "root" : "ordinary user");
        std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=offscreen",
                                                "HOME=" + home.string(), "TMPDIR=" + tmp.string()};
        if (as == As::Root)
            environment.push_back("VELLICOR_REGISTRY_DIR=" + (base / "machine").string());
        const auto window = start(VELLICOR_WINDOW_EXE, {}, environment, as);
        EXPECT_TRUE(window->waitForOpenFile(file, kHang)) << window->err();
        window->signal(SIGTERM);
        const auto status = window->waitUntilEnded(kHang);
        ASSERT_TRUE(status);
        EXPECT_EQ(testsupport::exitCode(*status), 128 + SIGTERM)
            << testsupport::describeStatus(*status);
    }
}

#endif

} // namespace

#endif

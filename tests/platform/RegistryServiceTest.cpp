/*
 * Exercises the registry backend used off Windows, which keeps each root key as a text file in
 * regedit's export syntax. Tests act through RegistryKey and then check what reached the disk
 * through the sandbox: the hive's raw bytes, its mode or the folder listing. Others plant a hive
 * first and check how the key calls read it. Because the file is inspected while keys are still
 * open, these tests also pin down that a change is written by the call that makes it, not when the
 * key closes.
 */
#ifndef _WIN32

#include "platform/RegistryService.h"
#include "platform/RegHiveFile.h"
#include "platform/TextConv.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

using platform::KeyAccess;
using platform::OpenMode;
using platform::RegistryFileError;
using platform::RegistryKey;
using platform::RegStatus;
using platform::RegValue;
using platform::RootKey;
namespace regtype = platform::regtype;
namespace fs = std::filesystem;

constexpr auto LM = RootKey::LocalMachine;
constexpr auto CU = RootKey::CurrentUser;

std::vector<std::uint8_t> text(std::u16string_view t) {
    return platform::textToRegData(t);
}

// GoogleTest builds a new fixture object for each TEST_F, so each test has a sandbox of its own
// and no hive carries over from one test to the next.
class RegistryServiceTest : public ::testing::Test {
protected:
    testsupport::RegistrySandbox sandbox;
};

// The rest of what the backend must do is in the registry contract, run over both backends.

TEST_F(RegistryServiceTest, EachRootIsAFileOfItsOwn) {
    // Creating a key is enough to produce the hive file; no value has to be set first.
    ASSERT_TRUE(
        RegistryKey::open(LM, u"SOFTWARE\\Korvane\\Orvo", KeyAccess::Full, OpenMode::Create));
    EXPECT_TRUE(fs::exists(sandbox.hive(LM)));
    EXPECT_FALSE(fs::exists(sandbox.hive(CU)));
}

TEST_F(RegistryServiceTest, WritesTheRegeditSyntaxInUtf8) {
    RegistryKey key =
        RegistryKey::open(CU, u"Software\\Korvane\\Orvo", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.setValue(u"ProgramFolder", regtype::Sz, text(u"C:\\Orvo\\ \u00e9")),
              RegStatus::Ok);
    ASSERT_EQ(key.setValue(u"", regtype::Sz, text(u"x")), RegStatus::Ok);
    // DWORD data is little-endian, so these bytes are the number 0x0000002a, which the hive spells
    // as dword:0000002a.
    const std::uint8_t dword[] = {0x2a, 0, 0, 0};
    ASSERT_EQ(key.setValue(u"N", regtype::Dword, dword), RegStatus::Ok);
    // Each intermediate key gets a section of its own, even without values. Within a section the
    // values keep the order they were set in, the unnamed value is spelled @, and backslashes in
    // text are doubled. The expected bytes start directly with the header, so no byte order mark
    // is allowed.
    EXPECT_EQ(sandbox.readHive(CU), "Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_CURRENT_USER\\Software]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Korvane]\n\n"
                                    "[HKEY_CURRENT_USER\\Software\\Korvane\\Orvo]\n"
                                    "\"ProgramFolder\"=\"C:\\\\Orvo\\\\ \xC3\xA9\"\n"
                                    "@=\"x\"\n"
                                    "\"N\"=dword:0000002a\n\n");
}

TEST_F(RegistryServiceTest, TrailingBackslashNamesTheSameKeyAndBadPathsAreRefused) {
    // One trailing backslash is dropped, so this creates A\B; the lookup as a\b below also shows
    // that key names match without regard to case.
    RegistryKey key = RegistryKey::open(LM, u"A\\B\\", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key);
    ASSERT_EQ(key.setValue(u"v", regtype::Sz, text(u"x")), RegStatus::Ok);
    const RegistryKey same = RegistryKey::open(LM, u"a\\b", KeyAccess::Read, OpenMode::Existing);
    RegValue value;
    ASSERT_EQ(same.queryValue(u"v", value), RegStatus::Ok);

    // Each path has an empty component: before the first name, between two names, after a doubled
    // ending, or with no name at all. Only a single backslash after a name is tolerated.
    for (const std::u16string bad : {u"\\A", u"A\\\\B", u"A\\B\\\\", u"\\"}) {
        const RegistryKey refused = RegistryKey::open(LM, bad, KeyAccess::Full, OpenMode::Create);
        EXPECT_FALSE(refused) << platform::toUtf8(bad);
        EXPECT_EQ(refused.status(), RegStatus::InvalidName) << platform::toUtf8(bad);
    }
    // Windows allows 255 characters in a key name, so 256 is the first length to be refused.
    const RegistryKey tooLong =
        RegistryKey::open(LM, std::u16string(256, u'k'), KeyAccess::Full, OpenMode::Create);
    EXPECT_EQ(tooLong.status(), RegStatus::InvalidName);
    // The limit for value names lies between these two calls: 16384 units are refused and 16383
    // are accepted.
    EXPECT_EQ(key.setValue(std::u16string(16384, u'v'), regtype::Sz, text(u"x")),
              RegStatus::InvalidName);
    EXPECT_EQ(key.setValue(std::u16string(16383, u'v'), regtype::Sz, text(u"x")), RegStatus::Ok);
    EXPECT_EQ(key.setValue(u"line\nbreak", regtype::Sz, text(u"x")), RegStatus::InvalidName);
}

TEST_F(RegistryServiceTest, KeysCannotBeNestedDeeperThan512Levels) {
    std::u16string path = u"K";
    // The path starts with one K and the loop adds 511 more, which makes exactly 512 levels, the
    // deepest path accepted.
    for (int i = 1; i < 512; ++i)
        path += u"\\K";
    RegistryKey deepest = RegistryKey::open(LM, path, KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(deepest);

    // One level more, whether asked for from the root or below an open key, is refused and
    // leaves nothing behind.
    const RegistryKey fromRoot =
        RegistryKey::open(LM, path + u"\\K", KeyAccess::Full, OpenMode::Create);
    EXPECT_EQ(fromRoot.status(), RegStatus::InvalidName);
    // The relative path has a single level, so this is refused only if the depth of the open key
    // is counted too: 512 + 1.
    const RegistryKey below = deepest.openSubKey(u"K", KeyAccess::Full, OpenMode::Create);
    EXPECT_EQ(below.status(), RegStatus::InvalidName);
    std::vector<std::u16string> names;
    ASSERT_EQ(deepest.subKeyNames(names), RegStatus::Ok);
    EXPECT_TRUE(names.empty());

    // The hive still reads back.
    const RegistryKey again = RegistryKey::open(LM, path, KeyAccess::Read, OpenMode::Existing);
    EXPECT_TRUE(again);
}

TEST_F(RegistryServiceTest, ValuesEnumerateInTheOrderTheyWereWritten) {
    RegistryKey key = RegistryKey::open(LM, u"S", KeyAccess::Full, OpenMode::Create);
    // Sorting would give A, b, c with or without regard to case, so the expected b, A, c can only
    // come from insertion order.
    for (const auto* name : {u"b", u"A", u"c"})
        ASSERT_EQ(key.setValue(name, regtype::Sz, text(name)), RegStatus::Ok);
    std::vector<std::u16string> names;
    ASSERT_EQ(key.valueNames(names), RegStatus::Ok);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"A", u"c"}));
}

// Windows deletes a nested key by its path; here a sub key is deleted by its own name only.
TEST_F(RegistryServiceTest, ASubKeyIsDeletedByItsOwnNameOnly) {
    RegistryKey key = RegistryKey::open(LM, u"S", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key.openSubKey(u"Parent\\Child", KeyAccess::Full, OpenMode::Create));
    // The nested key exists, so InvalidName here means the path form itself is refused, not that
    // nothing was found. Opening the child again shows that it survived.
    EXPECT_EQ(key.deleteSubKey(u"Parent\\Child"), RegStatus::InvalidName);
    EXPECT_TRUE(key.openSubKey(u"Parent\\Child", KeyAccess::Read, OpenMode::Existing));
}

TEST_F(RegistryServiceTest, AMissingHiveIsAnEmptyRootAndReadsCreateNothing) {
    // An empty path opens the root itself, which succeeds even with no hive file on disk.
    const RegistryKey root = RegistryKey::open(CU, u"", KeyAccess::Read, OpenMode::Existing);
    ASSERT_TRUE(root);
    // Filled beforehand to show that subKeyNames replaces the contents of the vector and does not
    // append to them.
    std::vector<std::u16string> names{u"stale"};
    EXPECT_EQ(root.subKeyNames(names), RegStatus::Ok);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(RegistryKey::open(CU, u"A", KeyAccess::Full, OpenMode::Existing).status(),
              RegStatus::NotFound);
    EXPECT_FALSE(fs::exists(sandbox.hive(CU)));
}

TEST_F(RegistryServiceTest, ReplacesTheFileKeepingItsModeAndLeavingNoTemporaryFiles) {
    ASSERT_TRUE(RegistryKey::open(LM, u"A", KeyAccess::Full, OpenMode::Create));
    struct stat st {};
    ASSERT_EQ(::stat(sandbox.hive(LM).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // 0640 differs from the mode a new hive gets, so finding it again after the next write proves
    // that the mode was carried over from the replaced file.
    ASSERT_EQ(::chmod(sandbox.hive(LM).c_str(), 0640), 0);
    ASSERT_TRUE(RegistryKey::open(LM, u"B", KeyAccess::Full, OpenMode::Create));
    ASSERT_EQ(::stat(sandbox.hive(LM).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_TRUE(RegistryKey::open(CU, u"A", KeyAccess::Full, OpenMode::Create));
    ASSERT_EQ(::stat(sandbox.hive(CU).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u); // a user's settings are the user's own

    // The .lock files are expected to stay beside their hives; any other name would be a leftover
    // of the write. The names are sorted because directory_iterator gives no fixed order.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(sandbox.folder()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock",
                                        "HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"}));
}

TEST_F(RegistryServiceTest, ACorruptHiveFailsEveryCallAndIsNeverWritten) {
    // Opened while the hive is still good. The calls through this key must fail later as well,
    // which requires each of them to read the file again instead of relying on what was loaded at
    // open.
    RegistryKey early = RegistryKey::open(LM, u"A", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(early);
    const std::string corrupt = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\A]\n"
                                "\"v\"=\"unterminated\n";
    sandbox.writeHive(LM, corrupt);
    const std::string where = "\"" + sandbox.hive(LM).string() + "\": line 4:";

    RegValue value;
    std::vector<std::u16string> names;
    const std::uint8_t data[] = {1};
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"open for reading",
         [] { RegistryKey::open(LM, u"A", KeyAccess::Read, OpenMode::Existing); }},
        {"open the root", [] { RegistryKey::open(LM, u"", KeyAccess::Read, OpenMode::Existing); }},
        {"open creating", [] { RegistryKey::open(LM, u"B", KeyAccess::Full, OpenMode::Create); }},
        {"query", [&] { early.queryValue(u"v", value); }},
        {"value names", [&] { early.valueNames(names); }},
        {"sub key names", [&] { early.subKeyNames(names); }},
        {"set", [&] { early.setValue(u"v", regtype::Binary, data); }},
        {"delete value", [&] { early.deleteValue(u"v"); }},
        {"delete key", [&] { early.deleteSubKey(u"x"); }},
    };
    for (const auto& [label, call] : calls) {
        SCOPED_TRACE(label);
        try {
            call();
            // Reached only when the call returns normally; a status code is not an acceptable way
            // to report a corrupt hive.
            ADD_FAILURE() << "no error";
        } catch (const RegistryFileError& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
        }
    }
    // The list includes calls that create, set and delete, so unchanged bytes show that none of
    // them replaced the damaged file with a fresh one.
    EXPECT_EQ(sandbox.readHive(LM), corrupt);
    // The other root is a separate file and unaffected.
    EXPECT_TRUE(RegistryKey::open(CU, u"A", KeyAccess::Full, OpenMode::Create));
}

TEST_F(RegistryServiceTest, ReadsAHiveExportedInUtf16AndRewritesItInUtf8) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : std::u16string(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                           u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\K\u00f8rvane]\r\n"
                                           u"\"Name\"=\"\u00c6\"\r\n")) {
        // After the FF FE mark the text is UTF-16 with the low byte first: U+00F8 goes out as F8
        // 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    sandbox.writeHive(LM, bytes);
    RegistryKey key =
        RegistryKey::open(LM, u"software\\K\u00d8RVANE", KeyAccess::Full, OpenMode::Existing);
    ASSERT_TRUE(key);
    RegValue value;
    ASSERT_EQ(key.queryValue(u"name", value), RegStatus::Ok);
    EXPECT_EQ(platform::regDataToText(value.data), u"\u00c6");
    ASSERT_EQ(key.setValue(u"Other", regtype::Sz, text(u"o")), RegStatus::Ok);
    // One write converts the whole file: the mark is gone, CR LF becomes LF, and SOFTWARE gains a
    // section that the input had only implied.
    EXPECT_EQ(sandbox.readHive(LM), "Windows Registry Editor Version 5.00\n\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\K\xC3\xB8rvane]\n"
                                    "\"Name\"=\"\xC3\x86\"\n"
                                    "\"Other\"=\"o\"\n\n");
}

// Root may write anywhere by the permission bits, so the denial here is a folder path that cannot
// exist at all: its parent is a regular file. Creating the folder fails for every user.
TEST_F(RegistryServiceTest, NoFullAccessWhereTheHiveFolderCannotBeMade) {
    const fs::path file = sandbox.folder() / "plain-file";
    std::ofstream(file) << "x";
    testsupport::ScopedEnv env(platform::hive::kRegistryDirVariable, (file / "reg").string());
    for (const RootKey root : {LM, CU}) {
        const RegistryKey full = RegistryKey::open(root, u"A", KeyAccess::Full, OpenMode::Create);
        EXPECT_FALSE(full);
        EXPECT_EQ(full.status(), RegStatus::AccessDenied);
        // Full access is denied at open, even for the root, which needs no creating, so a caller
        // learns of it before the first write.
        const RegistryKey rootFull =
            RegistryKey::open(root, u"", KeyAccess::Full, OpenMode::Existing);
        EXPECT_EQ(rootFull.status(), RegStatus::AccessDenied);
        // Reading is still possible: there is nothing to read.
        EXPECT_TRUE(RegistryKey::open(root, u"", KeyAccess::Read, OpenMode::Existing));
        // Read access does not help here, because Create would have to write the missing key.
        EXPECT_EQ(RegistryKey::open(root, u"A", KeyAccess::Read, OpenMode::Create).status(),
                  RegStatus::AccessDenied);
    }
}

// A plain TEST without the sandbox, since it sets the variables itself and only compares paths.
TEST(RegistryHiveLocation, FollowsTheEnvironment) {
    using platform::hive::hivePath;
    {
        testsupport::ScopedEnv dir(platform::hive::kRegistryDirVariable, "/srv/demo");
        EXPECT_EQ(hivePath(LM), fs::path("/srv/demo/HKEY_LOCAL_MACHINE.reg"));
        EXPECT_EQ(hivePath(CU), fs::path("/srv/demo/HKEY_CURRENT_USER.reg"));
    }
    // Without the folder variable the roots part: the machine's hive has a fixed place under /etc,
    // while the user's follows XDG_CONFIG_HOME and falls back to .config under HOME.
    testsupport::ScopedEnv dir(platform::hive::kRegistryDirVariable, std::nullopt);
    testsupport::ScopedEnv home("HOME", "/home/op");
    EXPECT_EQ(hivePath(LM), fs::path("/etc/vellicor/registry/HKEY_LOCAL_MACHINE.reg"));
    {
        testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(hivePath(CU), fs::path("/cfg/vellicor/HKEY_CURRENT_USER.reg"));
    }
    {
        // A relative XDG_CONFIG_HOME is not valid and is ignored.
        testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(hivePath(CU), fs::path("/home/op/.config/vellicor/HKEY_CURRENT_USER.reg"));
    }
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(hivePath(CU), fs::path("/home/op/.config/vellicor/HKEY_CURRENT_USER.reg"));
}

} // namespace

#endif

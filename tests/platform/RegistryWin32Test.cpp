#ifdef _WIN32

// The Windows registry backend on the real current-user root, without the sandbox's redirection,
// on a scratch key that each test removes again. What every backend must do is in the registry
// contract, run over this backend too.

#include "platform/RegistryService.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::KeyAccess;
using platform::OpenMode;
using platform::RegistryKey;
using platform::RegStatus;
using platform::RegValue;
using platform::RootKey;

constexpr auto CU = RootKey::CurrentUser;

class RegistryWin32Test : public ::testing::Test {
protected:
    RegistryWin32Test() {
        const std::string suffix = std::to_string(std::random_device{}());
        fBase = u"Software\\VellicorTest" + std::u16string(suffix.begin(), suffix.end());
    }
    ~RegistryWin32Test() override {
        const std::wstring path(fBase.begin(), fBase.end());
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    }

    std::u16string path(std::u16string_view below = {}) const {
        return below.empty() ? fBase : fBase + u"\\" + std::u16string(below);
    }

    std::u16string fBase;
};

TEST_F(RegistryWin32Test, CreatesNestedKeysAndOpensThemAgain) {
    RegistryKey created = RegistryKey::open(CU, path(u"A\\B"), KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created.created());
    const RegistryKey again =
        RegistryKey::open(CU, path(u"a\\b\\"), KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.created());
    EXPECT_TRUE(RegistryKey::open(CU, path(u"A"), KeyAccess::Read, OpenMode::Existing));

    const RegistryKey missing =
        RegistryKey::open(CU, path(u"Other"), KeyAccess::Read, OpenMode::Existing);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.status(), RegStatus::NotFound);
    RegValue value;
    EXPECT_EQ(missing.queryValue(u"x", value), RegStatus::NotFound);
}

// The suite is a 32-bit program: its local-machine keys are those of the 32-bit view, in every
// call (open, create, sub keys, deletion); the Native view is this build's own.
TEST(RegistryWin32Views, LocalMachineKeysAreOpenedInThe32BitView) {
    const std::string suffix = std::to_string(std::random_device{}());
    const std::u16string name = u"VellicorViewTest" + std::u16string(suffix.begin(), suffix.end());
    const std::u16string path = u"SOFTWARE\\" + name;
    const std::wstring widePath(path.begin(), path.end());
    const auto existsIn = [&widePath](REGSAM view) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, widePath.c_str(), 0, KEY_READ | view, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    };
    const auto removeEverywhere = [&widePath] {
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (widePath + L"\\Sub").c_str(), KEY_WOW64_32KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, widePath.c_str(), KEY_WOW64_32KEY, 0);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, widePath.c_str(), KEY_WOW64_64KEY, 0);
    };
    removeEverywhere();

    RegistryKey key =
        RegistryKey::open(platform::RootKey::LocalMachine, path, KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key);
    ASSERT_TRUE(key.openSubKey(u"Sub", KeyAccess::Full, OpenMode::Create));
    EXPECT_TRUE(existsIn(KEY_WOW64_32KEY));
    HKEY sub = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (widePath + L"\\Sub").c_str(), 0,
                            KEY_READ | KEY_WOW64_32KEY, &sub),
              ERROR_SUCCESS);
    if (sub)
        RegCloseKey(sub);
#ifdef _WIN64
    EXPECT_FALSE(existsIn(KEY_WOW64_64KEY));
    EXPECT_FALSE(RegistryKey::open(platform::RootKey::LocalMachine, path, KeyAccess::Read,
                                   OpenMode::Existing, platform::RegistryView::Native));
#endif
    // Deleting a sub key through a key of the 32-bit view deletes it there.
    EXPECT_EQ(key.deleteSubKey(u"Sub"), RegStatus::Ok);
    EXPECT_FALSE(key.openSubKey(u"Sub", KeyAccess::Read, OpenMode::Existing));
    key.close();
    removeEverywhere();
    EXPECT_FALSE(existsIn(KEY_WOW64_32KEY));
}

} // namespace

#endif

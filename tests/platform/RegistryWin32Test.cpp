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

} // namespace

#endif

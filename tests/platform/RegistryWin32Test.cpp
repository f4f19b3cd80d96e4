#ifdef _WIN32

// The Windows registry backend, through the same interface the suite uses, on a scratch key of
// the current user that each test removes again.

#include "platform/RegistryService.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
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
namespace regtype = platform::regtype;

constexpr auto CU = RootKey::CurrentUser;

std::vector<std::uint8_t> text(std::u16string_view t) {
    return platform::textToRegData(t);
}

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

TEST_F(RegistryWin32Test, ValuesKeepTheirTypeAndBytes) {
    RegistryKey key = RegistryKey::open(CU, path(), KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key);
    const std::vector<std::uint8_t> dword{0x2a, 0, 0, 0};
    const std::vector<std::uint8_t> big(100000, 0x5a); // beyond any first guess of a buffer
    const RegValue values[] = {
        {regtype::Sz, text(u"C:\\Orvo\\ \u00e9 \U0001F600")},
        {regtype::ExpandSz, text(u"%TEMP%\\x")},
        {regtype::Dword, dword},
        {regtype::Binary, big},
        {regtype::Binary, {}},
        {regtype::MultiSz, text(std::u16string(u"a\0b\0", 4))},
    };
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const std::string name8 = "v" + std::to_string(i);
        const std::u16string name(name8.begin(), name8.end());
        ASSERT_EQ(key.setValue(name, values[i].type, values[i].data), RegStatus::Ok) << i;
        RegValue read;
        ASSERT_EQ(key.queryValue(name, read), RegStatus::Ok) << i;
        EXPECT_EQ(read, values[i]) << i;
    }
    // The default value has the empty name.
    ASSERT_EQ(key.setValue(u"", regtype::Sz, text(u"default")), RegStatus::Ok);
    RegValue read;
    ASSERT_EQ(key.queryValue(u"", read), RegStatus::Ok);
    EXPECT_EQ(platform::regDataToText(read.data), u"default");
    EXPECT_EQ(key.queryValue(u"missing", read), RegStatus::NotFound);
}

TEST_F(RegistryWin32Test, NamesMatchWithoutCaseAndKeepTheCaseTheyWereCreatedWith) {
    RegistryKey key = RegistryKey::open(CU, path(u"Korvane"), KeyAccess::Full, OpenMode::Create);
    ASSERT_EQ(key.setValue(u"Value", regtype::Sz, text(u"1")), RegStatus::Ok);
    RegistryKey upper = RegistryKey::open(CU, path(u"KORVANE"), KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(upper);
    EXPECT_FALSE(upper.created());
    ASSERT_EQ(upper.setValue(u"VALUE", regtype::Sz, text(u"2")), RegStatus::Ok);

    std::vector<std::u16string> names;
    ASSERT_EQ(key.valueNames(names), RegStatus::Ok);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Value"});
    RegValue value;
    ASSERT_EQ(key.queryValue(u"vAlUe", value), RegStatus::Ok);
    EXPECT_EQ(value, (RegValue{regtype::Sz, text(u"2")}));

    const RegistryKey base = RegistryKey::open(CU, path(), KeyAccess::Read, OpenMode::Existing);
    ASSERT_EQ(base.subKeyNames(names), RegStatus::Ok);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Korvane"});
}

TEST_F(RegistryWin32Test, EnumeratesSubKeysAndValuesWithLongNames) {
    RegistryKey key = RegistryKey::open(CU, path(), KeyAccess::Full, OpenMode::Create);
    // A name longer than the enumeration's first buffer.
    const std::u16string longName(300, u'n');
    for (const std::u16string name : {u"b", u"A", u"c"}) {
        ASSERT_TRUE(key.openSubKey(name, KeyAccess::Full, OpenMode::Create));
        ASSERT_EQ(key.setValue(name, regtype::Sz, text(name)), RegStatus::Ok);
    }
    ASSERT_EQ(key.setValue(longName, regtype::Sz, text(u"x")), RegStatus::Ok);

    std::vector<std::u16string> names;
    ASSERT_EQ(key.subKeyNames(names), RegStatus::Ok);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"c"}));
    ASSERT_EQ(key.valueNames(names), RegStatus::Ok);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"c", longName}));
}

TEST_F(RegistryWin32Test, DeletesValuesAndLeafKeysOnly) {
    RegistryKey key = RegistryKey::open(CU, path(), KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key.openSubKey(u"Parent\\Child", KeyAccess::Full, OpenMode::Create));
    ASSERT_EQ(key.setValue(u"v", regtype::Sz, text(u"x")), RegStatus::Ok);

    EXPECT_EQ(key.deleteValue(u"V"), RegStatus::Ok);
    EXPECT_EQ(key.deleteValue(u"v"), RegStatus::NotFound);
    EXPECT_EQ(key.deleteSubKey(u"parent"), RegStatus::AccessDenied); // it has a sub key
    EXPECT_EQ(key.deleteSubKey(u"Missing"), RegStatus::NotFound);
    RegistryKey parent = key.openSubKey(u"PARENT", KeyAccess::Full, OpenMode::Existing);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent.deleteSubKey(u"CHILD"), RegStatus::Ok);
    EXPECT_EQ(key.deleteSubKey(u"Parent"), RegStatus::Ok);
    // The open handle of a removed key reports it as such.
    RegValue value;
    EXPECT_EQ(parent.queryValue(u"x", value), RegStatus::KeyDeleted);
    EXPECT_EQ(parent.setValue(u"x", regtype::Sz, text(u"y")), RegStatus::KeyDeleted);
}

TEST_F(RegistryWin32Test, ReadOnlyKeysRefuseChanges) {
    ASSERT_TRUE(RegistryKey::open(CU, path(u"T"), KeyAccess::Full, OpenMode::Create));
    RegistryKey key = RegistryKey::open(CU, path(), KeyAccess::Read, OpenMode::Existing);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.setValue(u"v", regtype::Sz, text(u"x")), RegStatus::AccessDenied);
    EXPECT_EQ(key.deleteValue(u"v"), RegStatus::AccessDenied);
    EXPECT_EQ(key.deleteSubKey(u"T"), RegStatus::AccessDenied);
    EXPECT_TRUE(RegistryKey::open(CU, path(u"T"), KeyAccess::Read, OpenMode::Existing));
}

TEST_F(RegistryWin32Test, BadNamesAreRefused) {
    RegistryKey key = RegistryKey::open(CU, path(), KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key);
    // Far beyond the limit of 255 characters for a key name.
    const RegistryKey tooLong =
        key.openSubKey(std::u16string(600, u'k'), KeyAccess::Full, OpenMode::Create);
    EXPECT_FALSE(tooLong);
    EXPECT_EQ(tooLong.status(), RegStatus::InvalidName);
    EXPECT_EQ(key.setValue(std::u16string(16384, u'v'), regtype::Sz, text(u"x")),
              RegStatus::InvalidName);
    EXPECT_EQ(key.setValue(std::u16string(16383, u'v'), regtype::Sz, text(u"x")), RegStatus::Ok);
    const RegistryKey rooted = key.openSubKey(u"\\A", KeyAccess::Full, OpenMode::Create);
    EXPECT_EQ(rooted.status(), RegStatus::InvalidName);
}

} // namespace

#endif

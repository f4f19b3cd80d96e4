// The registry contract: what the suite relies on from a registry backend, one typed suite run
// over the backend of each system (the hive files here, the Win32 registry on Windows), inside a
// sandbox that keeps the machine's and the user's settings out of reach.

#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr auto LM = RootKey::LocalMachine;
constexpr auto CU = RootKey::CurrentUser;

std::vector<std::uint8_t> text(std::u16string_view t) {
    return platform::textToRegData(t);
}

#ifdef _WIN32
// The system registry: its state is every key, value and value type below the root.
struct Win32Registry {
    static std::string state(const testsupport::RegistrySandbox&) {
        return dump(RegistryKey::open(LM, u"", KeyAccess::Read, OpenMode::Existing), u"");
    }
    // Writes the key's own values first and then calls itself for each sub key, so one string
    // covers the whole tree.
    static std::string dump(const RegistryKey& key, const std::u16string& path) {
        std::string out = "[" + platform::toUtf8(path) + "]\n";
        std::vector<std::u16string> names;
        key.valueNames(names);
        for (const auto& name : names) {
            RegValue value;
            key.queryValue(name, value);
            // The type number is written beside the bytes, so a change of type alone also changes
            // the state.
            out += platform::toUtf8(name) + "=" + std::to_string(value.type) + ":" +
                   std::string(value.data.begin(), value.data.end()) + "\n";
        }
        names.clear();
        key.subKeyNames(names);
        for (const auto& name : names) {
            // Directly below the root there is no parent path to join. A leading backslash would
            // make the name invalid.
            const std::u16string sub = path.empty() ? name : path + u"\\" + name;
            out += dump(RegistryKey::open(LM, sub, KeyAccess::Read, OpenMode::Existing), sub);
        }
        return out;
    }
};
using Backends = ::testing::Types<Win32Registry>;
#else
// The hive files: the state is the local-machine file's bytes.
struct HiveFiles {
    // Comparing file bytes also notices a change in form or order that leaves the values as they
    // were.
    static std::string state(const testsupport::RegistrySandbox& sandbox) {
        return sandbox.readHive(LM);
    }
};
using Backends = ::testing::Types<HiveFiles>;
#endif

// GoogleTest builds a new fixture for each test, so each one gets its own sandbox, and the tests
// count on finding no keys there at the start. The base class depends on the template parameter,
// which is why test bodies must write this->state().
template <class Backend>
class RegistryContract : public ::testing::Test {
protected:
    std::string state() const { return Backend::state(sandbox); }
    testsupport::RegistrySandbox sandbox;
};
TYPED_TEST_SUITE(RegistryContract, Backends);

TYPED_TEST(RegistryContract, CreatesNestedKeysAndOpensThemAgain) {
    // Create makes the missing parents as well: one call yields SOFTWARE, Korvane and Orvo.
    RegistryKey created =
        RegistryKey::open(LM, u"SOFTWARE\\Korvane\\Orvo", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created.created());
    // Letter case and one trailing backslash name the same key.
    RegistryKey again =
        RegistryKey::open(LM, u"software\\korvane\\orvo\\", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.created());
    // The middle key of the chain must exist as a key of its own.
    EXPECT_TRUE(RegistryKey::open(LM, u"SOFTWARE\\Korvane", KeyAccess::Read, OpenMode::Existing));

    const RegistryKey missing =
        RegistryKey::open(LM, u"SOFTWARE\\Other", KeyAccess::Read, OpenMode::Existing);
    EXPECT_FALSE(missing);
    // A failed open still returns an object. It is false in a condition, keeps the reason, and
    // answers later calls with that same status, as the query below shows.
    EXPECT_EQ(missing.status(), RegStatus::NotFound);
    RegValue value;
    EXPECT_EQ(missing.queryValue(u"x", value), RegStatus::NotFound);

    // The roots are separate.
    EXPECT_FALSE(RegistryKey::open(CU, u"SOFTWARE", KeyAccess::Read, OpenMode::Existing));
}

TYPED_TEST(RegistryContract, ValuesKeepTheirTypeAndBytes) {
    RegistryKey key = RegistryKey::open(LM, u"S", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key);
    const std::vector<std::uint8_t> dword{0x2a, 0, 0, 0};
    const std::vector<std::uint8_t> big(100000, 0x5a); // beyond any first guess of a buffer
    // The multi text needs the constructor with a length, because one without it would stop at the
    // first zero. The four units are a, 0, b, 0, and the closing zero added by text() makes the
    // double zero that ends such a list. A binary value with no bytes must stay a value and not
    // count as missing.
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
        // Widening character by character is enough here, since the names are plain ASCII, v0 to
        // v5.
        const std::u16string name(name8.begin(), name8.end());
        ASSERT_EQ(key.setValue(name, values[i].type, values[i].data), RegStatus::Ok) << i;
        RegValue read;
        ASSERT_EQ(key.queryValue(name, read), RegStatus::Ok) << i;
        // Compares type and bytes together, so a dword returned as binary would fail.
        EXPECT_EQ(read, values[i]) << i;
    }
    // The default value has the empty name.
    ASSERT_EQ(key.setValue(u"", regtype::Sz, text(u"default")), RegStatus::Ok);
    RegValue read;
    ASSERT_EQ(key.queryValue(u"", read), RegStatus::Ok);
    EXPECT_EQ(platform::regDataToText(read.data), u"default");
    EXPECT_EQ(key.queryValue(u"missing", read), RegStatus::NotFound);
}

TYPED_TEST(RegistryContract, NamesMatchWithoutCaseAndKeepTheCaseTheyWereCreatedWith) {
    RegistryKey key =
        RegistryKey::open(LM, u"Software\\Korvane", KeyAccess::Full, OpenMode::Create);
    ASSERT_EQ(key.setValue(u"Value", regtype::Sz, text(u"1")), RegStatus::Ok);

    // A second handle to the same key while the first stays open. What is written through one must
    // be seen through the other, so a handle may not keep its own old copy of the values.
    RegistryKey upper =
        RegistryKey::open(LM, u"SOFTWARE\\KORVANE", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(upper);
    EXPECT_FALSE(upper.created());
    ASSERT_EQ(upper.setValue(u"VALUE", regtype::Sz, text(u"2")), RegStatus::Ok);

    std::vector<std::u16string> names;
    ASSERT_EQ(key.valueNames(names), RegStatus::Ok);
    // Writing VALUE replaced the data under Value, so there is one name, in its first spelling.
    EXPECT_EQ(names, std::vector<std::u16string>{u"Value"});
    RegValue value;
    ASSERT_EQ(key.queryValue(u"vAlUe", value), RegStatus::Ok);
    EXPECT_EQ(value, (RegValue{regtype::Sz, text(u"2")}));

    // The empty path opens the root itself.
    const RegistryKey root = RegistryKey::open(LM, u"", KeyAccess::Read, OpenMode::Existing);
    ASSERT_EQ(root.subKeyNames(names), RegStatus::Ok);
    // The vector still held "Value" from the call above, so a match also shows that enumeration
    // replaces the contents and does not append.
    EXPECT_EQ(names, std::vector<std::u16string>{u"Software"});
}

TYPED_TEST(RegistryContract, EnumeratesSubKeysSortedAndValuesWithLongNames) {
    RegistryKey key = RegistryKey::open(LM, u"S", KeyAccess::Full, OpenMode::Create);
    // A name longer than an enumeration's first buffer.
    const std::u16string longName(300, u'n');
    for (const std::u16string name : {u"b", u"A", u"c"}) {
        ASSERT_TRUE(key.openSubKey(name, KeyAccess::Full, OpenMode::Create));
        // The value has the same name as the sub key just made; the two kinds of names do not
        // clash.
        ASSERT_EQ(key.setValue(name, regtype::Sz, text(name)), RegStatus::Ok);
    }
    ASSERT_EQ(key.setValue(longName, regtype::Sz, text(u"x")), RegStatus::Ok);

    std::vector<std::u16string> names;
    ASSERT_EQ(key.subKeyNames(names), RegStatus::Ok);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"c"}));
    // Values come in the registry's own order.
    ASSERT_EQ(key.valueNames(names), RegStatus::Ok);
    // Sorting by code unit puts A, b and c before the long name of n's, whatever order the backend
    // used.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"c", longName}));
}

TYPED_TEST(RegistryContract, DeletesValuesAndLeafKeysOnly) {
    RegistryKey key = RegistryKey::open(LM, u"S", KeyAccess::Full, OpenMode::Create);
    // One call makes both Parent and Child, which sets up a key that cannot be deleted yet.
    ASSERT_TRUE(key.openSubKey(u"Parent\\Child", KeyAccess::Full, OpenMode::Create));
    ASSERT_EQ(key.setValue(u"v", regtype::Sz, text(u"x")), RegStatus::Ok);

    EXPECT_EQ(key.deleteValue(u"V"), RegStatus::Ok);
    EXPECT_EQ(key.deleteValue(u"v"), RegStatus::NotFound);
    EXPECT_EQ(key.deleteSubKey(u"parent"), RegStatus::AccessDenied); // it has a sub key
    EXPECT_EQ(key.deleteSubKey(u"Missing"), RegStatus::NotFound);
    RegistryKey parent = key.openSubKey(u"PARENT", KeyAccess::Full, OpenMode::Existing);
    ASSERT_TRUE(parent);
    // The child has to go first; only then is Parent a leaf and the delete below allowed. The
    // handle in parent is still open at that point and does not block it.
    EXPECT_EQ(parent.deleteSubKey(u"CHILD"), RegStatus::Ok);
    EXPECT_EQ(key.deleteSubKey(u"Parent"), RegStatus::Ok);
    // The open handle of a removed key reports it as such.
    RegValue value;
    EXPECT_EQ(parent.queryValue(u"x", value), RegStatus::KeyDeleted);
    EXPECT_EQ(parent.setValue(u"x", regtype::Sz, text(u"y")), RegStatus::KeyDeleted);
}

TYPED_TEST(RegistryContract, ReadOnlyKeysRefuseChanges) {
    // Makes S and T with full access. The handle is a temporary and is gone before the read-only
    // one is opened.
    ASSERT_TRUE(RegistryKey::open(LM, u"S\\T", KeyAccess::Full, OpenMode::Create));
    RegistryKey key = RegistryKey::open(LM, u"S", KeyAccess::Read, OpenMode::Existing);
    ASSERT_TRUE(key);
    // Taken after the setup, so only the refused calls lie between the two states compared.
    const std::string before = this->state();
    EXPECT_EQ(key.setValue(u"v", regtype::Sz, text(u"x")), RegStatus::AccessDenied);
    // No value v exists, yet the answer is AccessDenied and not NotFound: the access right is
    // checked before the name is looked up.
    EXPECT_EQ(key.deleteValue(u"v"), RegStatus::AccessDenied);
    EXPECT_EQ(key.deleteSubKey(u"T"), RegStatus::AccessDenied);
    EXPECT_EQ(this->state(), before);
    EXPECT_TRUE(RegistryKey::open(LM, u"S\\T", KeyAccess::Read, OpenMode::Existing));
}

TYPED_TEST(RegistryContract, BadNamesAreRefused) {
    RegistryKey key = RegistryKey::open(LM, u"S", KeyAccess::Full, OpenMode::Create);
    ASSERT_TRUE(key);
    // Far beyond the limit of 255 characters for a key name.
    const RegistryKey tooLong =
        key.openSubKey(std::u16string(600, u'k'), KeyAccess::Full, OpenMode::Create);
    EXPECT_FALSE(tooLong);
    EXPECT_EQ(tooLong.status(), RegStatus::InvalidName);
    // The limit for value names is 16383 characters, far above that for key names. One more is
    // refused here, and the exact limit is accepted below.
    EXPECT_EQ(key.setValue(std::u16string(16384, u'v'), regtype::Sz, text(u"x")),
              RegStatus::InvalidName);
    EXPECT_EQ(key.setValue(std::u16string(16383, u'v'), regtype::Sz, text(u"x")), RegStatus::Ok);
    // A leading backslash means an empty first name, so a path must start with a key name and is
    // taken from the open key.
    const RegistryKey rooted = key.openSubKey(u"\\A", KeyAccess::Full, OpenMode::Create);
    EXPECT_EQ(rooted.status(), RegStatus::InvalidName);
}

} // namespace

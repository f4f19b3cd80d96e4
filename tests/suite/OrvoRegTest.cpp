/*
 * Runs one set of checks against two registry store classes through a typed fixture, then tests
 * where the two differ. The fixture holds a sandbox and a store working in it. Its raw helpers
 * open the same local machine keys without the store, so a test can check the exact type and bytes
 * of what the store wrote, or plant data the store would not write itself. Sections are named
 * relative to one base key, and the empty section is that key.
 */
#include "platform/ModulePath.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "suite/uOrvoReg.h"
#include "suite/uOrvoRegBasic.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace {

using platform::KeyAccess;
using platform::OpenMode;
using platform::RegistryKey;
using platform::RegStatus;
using platform::RegValue;
using platform::RootKey;
namespace regtype = platform::regtype;

// Sections in the tests are relative to this key, so it has to agree with the base key the stores
// use; otherwise the raw helpers would look in another place.
const std::u16string kBase = u"SOFTWARE\\Korvane\\Orvo";

std::string utf8(const std::u16string& text) {
    return platform::toUtf8(text);
}

// Taking ints lets character literals and numbers stand in one list; each is cut to its low eight
// bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Both twins work in a sandbox whose folder this process may write, so they choose the local
// machine; the helpers below reach the same hive directly.
template <class Store>
class OrvoRegBoth : public ::testing::Test {
protected:
    // The empty section must give the base key without a trailing backslash, while "Database"
    // gives "SOFTWARE\Korvane\Orvo\Database".
    std::u16string fullPath(const std::u16string& section) const {
        return section.empty() ? kBase : kBase + u"\\" + section;
    }

    // Creates the section when it is not there. An ASSERT that fails in here leaves this helper
    // only, so the calling test goes on and usually fails at its next expectation.
    void putRaw(const std::u16string& section, const std::u16string& name, std::uint32_t type,
                const std::vector<std::uint8_t>& data) {
        RegistryKey key = RegistryKey::open(RootKey::LocalMachine, fullPath(section),
                                            KeyAccess::Full, OpenMode::Create);
        ASSERT_TRUE(key);
        ASSERT_EQ(key.setValue(name, type, data), RegStatus::Ok);
    }

    // Any status but Ok becomes nullopt, so one comparison with an expected RegValue checks
    // presence, type and bytes together.
    std::optional<RegValue> getRaw(const std::u16string& section, const std::u16string& name) {
        const RegistryKey key = RegistryKey::open(RootKey::LocalMachine, fullPath(section),
                                                  KeyAccess::Read, OpenMode::Existing);
        RegValue value;
        if (key.queryValue(name, value) != RegStatus::Ok)
            return std::nullopt;
        return value;
    }

    // Opens with Existing, so that asking does not create the key it asks about.
    bool keyExists(const std::u16string& section) {
        return RegistryKey::open(RootKey::LocalMachine, fullPath(section), KeyAccess::Read,
                                 OpenMode::Existing)
            .isOpen();
    }

    // The local machine's settings as a whole, to show that nothing in them changed: the hive
    // file's bytes here, every key, value and value type below the root on Windows.
    std::string hive() const {
#ifdef _WIN32
        return dump(
            RegistryKey::open(RootKey::LocalMachine, u"", KeyAccess::Read, OpenMode::Existing),
            u"");
#else
        return sandbox.readHive(RootKey::LocalMachine);
#endif
    }

#ifdef _WIN32
    // Walks the tree depth first: the key's path, its values with type number and raw bytes, then
    // each subkey in the same form. Two dumps are equal only when the listed keys and values
    // agree, order included.
    static std::string dump(const RegistryKey& key, const std::u16string& path) {
        std::string out = "[" + utf8(path) + "]\n";
        std::vector<std::u16string> names;
        key.valueNames(names);
        for (const auto& name : names) {
            RegValue value;
            key.queryValue(name, value);
            out += utf8(name) + "=" + std::to_string(value.type) + ":" +
                   std::string(value.data.begin(), value.data.end()) + "\n";
        }
        names.clear();
        key.subKeyNames(names);
        for (const auto& name : names) {
            // The root has an empty path, so its direct subkeys must not get a leading backslash.
            const std::u16string sub = path.empty() ? name : path + u"\\" + name;
            out += dump(
                RegistryKey::open(RootKey::LocalMachine, sub, KeyAccess::Read, OpenMode::Existing),
                sub);
        }
        return out;
    }
#endif

    // The message of the registry error `call` raises, or "" when it raises none.
    static std::string registryError(const std::function<void()>& call) {
        // An exception of an unrelated type passes through and fails the test, so it is not
        // mistaken for a call without an error.
        try {
            call();
        } catch (const suite::ERegistryException& e) {
            return e.what();
        }
        return {};
    }

    // Declared before the store, so the sandbox is in place when the store's constructor chooses
    // its root and creates the base key, and is still there when the store is destroyed.
    testsupport::RegistrySandbox sandbox;
    Store reg;
};

using Stores = ::testing::Types<uOrvoReg::TOrvoReg, uOrvoRegBasic::TOrvoReg>;
// Each TYPED_TEST below runs once for each store type. The fixture is a template, so its members
// have to be reached through this->.
TYPED_TEST_SUITE(OrvoRegBoth, Stores);

TYPED_TEST(OrvoRegBoth, WorksUnderTheLocalMachineWhereItMayWriteAndCreatesTheBaseKey) {
    EXPECT_EQ(this->reg.root(), RootKey::LocalMachine);
    // Nothing has been written yet, so the base key comes from the store's constructor.
    EXPECT_TRUE(this->keyExists(u""));
    EXPECT_FALSE(
        RegistryKey::open(RootKey::CurrentUser, kBase, KeyAccess::Read, OpenMode::Existing));
#ifndef _WIN32
    // Under the current user not even a hive file may appear; the lookup above opens with Existing
    // and does not make one.
    EXPECT_FALSE(std::filesystem::exists(this->sandbox.hive(RootKey::CurrentUser)));
#endif
}

TYPED_TEST(OrvoRegBoth, TypedValuesRoundTripWithTheirRegistryTypes) {
    auto& reg = this->reg;
    // The texts cover the empty string, a backslash at the very end, quotes, and a character that
    // takes two UTF-16 units. Backslashes and quotes need escaping in a registry text file, so a
    // slip there would show up here.
    for (const std::u16string& text : {std::u16string(u""), std::u16string(u"C:\\Orvo\\"),
                                       std::u16string(u"\u00c6r\u00f8 \U0001F600 \"x\"")}) {
        reg.writeString(u"Types", u"S", text);
        EXPECT_EQ(reg.readString(u"Types", u"S", u"default"), text);
        EXPECT_EQ(this->getRaw(u"Types", u"S"),
                  (RegValue{regtype::Sz, platform::textToRegData(text)}));
    }
    for (const int32_t n :
         {std::numeric_limits<int32_t>::min(), -1, 0, 42, std::numeric_limits<int32_t>::max()}) {
        reg.writeInteger(u"Types", u"I", n);
        EXPECT_EQ(reg.readInteger(u"Types", u"I", 7), n);
    }
    // The last number of the loop is still stored: the largest int32, 0x7fffffff, with its low
    // byte first.
    EXPECT_EQ(this->getRaw(u"Types", u"I"),
              (RegValue{regtype::Dword, bytes({0xff, 0xff, 0xff, 0x7f})}));
    for (const double x : {0.0, -2.5, 1e-300, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        reg.writeFloat(u"Types", u"F", x);
        // The bits are compared because NaN is not equal to itself, so a plain comparison would
        // fail even after a perfect round trip.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(reg.readFloat(u"Types", u"F")),
                  std::bit_cast<std::uint64_t>(x));
    }
    // 1.0 has the bit pattern 0x3FF0000000000000; stored low byte first it ends in f0 3f.
    reg.writeFloat(u"Types", u"F", 1.0);
    EXPECT_EQ(this->getRaw(u"Types", u"F"),
              (RegValue{regtype::Binary, bytes({0, 0, 0, 0, 0, 0, 0xf0, 0x3f})}));
}

TYPED_TEST(OrvoRegBoth, MissingValuesAndSectionsGiveTheDefaults) {
    auto& reg = this->reg;
    // Makes "Present" a section that exists but lacks the value asked for, so the loop covers a
    // missing value, a missing section and a missing parent.
    reg.writeString(u"Present", u"Other", u"x");
    for (const std::u16string section : {u"Present", u"Missing", u"Missing\\Deeper"}) {
        SCOPED_TRACE(utf8(section));
        EXPECT_EQ(reg.readString(section, u"Nope", u"def"), u"def");
        EXPECT_EQ(reg.readInteger(section, u"Nope", -5), -5);
        // readFloat takes no default from the caller; a missing value gives 0.0.
        EXPECT_EQ(reg.readFloat(section, u"Nope"), 0.0);
    }
    // A stored empty text is a value, not a missing one.
    reg.writeString(u"Present", u"Empty", u"");
    EXPECT_EQ(reg.readString(u"Present", u"Empty", u"def"), u"");
}

TYPED_TEST(OrvoRegBoth, TheEmptySectionIsTheBaseKey) {
    // Planted without the store, so the read cannot pass merely because the store writes and reads
    // in the same wrong place.
    this->putRaw(u"", u"ProgramFolder", regtype::Sz, platform::textToRegData(u"C:\\Orvo\\"));
    EXPECT_EQ(this->reg.readString(u"", u"ProgramFolder", u""), u"C:\\Orvo\\");
    this->reg.setLastUser(u"Anna");
    EXPECT_EQ(this->getRaw(u"", u"LastUser"),
              (RegValue{regtype::Sz, platform::textToRegData(u"Anna")}));
    EXPECT_EQ(this->reg.lastUser(), u"Anna");
}

TYPED_TEST(OrvoRegBoth, TextReadsAcceptExpandableTextUnexpandedAndStopAtTheFirstZero) {
    this->putRaw(u"T", u"Expand", regtype::ExpandSz, platform::textToRegData(u"%TEMP%\\x"));
    // The bytes are UTF-16 with the low byte first: a, b, a zero unit, c, a zero unit. Reading
    // stops at the first zero, which gives "ab". The next value has no zero at all and is read to
    // the end of its data.
    this->putRaw(u"T", u"Inner", regtype::Sz, bytes({'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0}));
    this->putRaw(u"T", u"NoZero", regtype::Sz, bytes({'a', 0, 'b', 0}));
    EXPECT_EQ(this->reg.readString(u"T", u"Expand", u""), u"%TEMP%\\x");
    EXPECT_EQ(this->reg.readString(u"T", u"Inner", u""), u"ab");
    EXPECT_EQ(this->reg.readString(u"T", u"NoZero", u""), u"ab");
}

TYPED_TEST(OrvoRegBoth, ValuesOfTheWrongKindRaiseTheRegistryErrorNamingTheValue) {
    enum class Read { String, Integer, Float };
    struct Case {
        const char* label;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
        Read read;
        const char* message;
    };
    // Two messages occur. Data longer than the number asked for (4 bytes for an integer, 8 for a
    // float) gives "Failed to get data", whatever its type: "abcd" takes at least 8 bytes and
    // fails that way as an integer. Data that fits but has the wrong type, or a binary too short
    // for a float, gives "Invalid data type". Text reads have no such size limit, so there the
    // type alone decides.
    const std::vector<Case> cases = {
        {"short text as integer", regtype::Sz, platform::textToRegData(u"a"), Read::Integer,
         "Invalid data type for 'V'"},
        {"long text as integer", regtype::Sz, platform::textToRegData(u"abcd"), Read::Integer,
         "Failed to get data for 'V'"},
        {"binary of 4 as integer", regtype::Binary, bytes({1, 0, 0, 0}), Read::Integer,
         "Invalid data type for 'V'"},
        {"binary of 8 as integer", regtype::Binary, bytes({1, 0, 0, 0, 0, 0, 0, 0}), Read::Integer,
         "Failed to get data for 'V'"},
        {"dword as float", regtype::Dword, bytes({1, 0, 0, 0}), Read::Float,
         "Invalid data type for 'V'"},
        {"binary of 4 as float", regtype::Binary, bytes({1, 0, 0, 0}), Read::Float,
         "Invalid data type for 'V'"},
        {"binary of 9 as float", regtype::Binary, bytes({1, 0, 0, 0, 0, 0, 0, 0, 0}), Read::Float,
         "Failed to get data for 'V'"},
        {"qword as float", regtype::Qword, bytes({1, 0, 0, 0, 0, 0, 0, 0}), Read::Float,
         "Invalid data type for 'V'"},
        {"text as float", regtype::Sz, platform::textToRegData(u"abc"), Read::Float,
         "Invalid data type for 'V'"},
        {"dword as text", regtype::Dword, bytes({1, 0, 0, 0}), Read::String,
         "Invalid data type for 'V'"},
        {"binary as text", regtype::Binary, bytes({'a', 0, 0, 0}), Read::String,
         "Invalid data type for 'V'"},
        {"multi text as text", regtype::MultiSz, bytes({'a', 0, 0, 0, 0, 0}), Read::String,
         "Invalid data type for 'V'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one value name, so each overwrites the type and data of the one before.
        this->putRaw(u"Kinds", u"V", c.type, c.data);
        const std::string error = this->registryError([&] {
            switch (c.read) {
            case Read::String:
                this->reg.readString(u"Kinds", u"V", u"");
                break;
            case Read::Integer:
                this->reg.readInteger(u"Kinds", u"V", 0);
                break;
            case Read::Float:
                this->reg.readFloat(u"Kinds", u"V");
                break;
            }
        });
        // The whole message is compared, which also fixes that it names the value and not the
        // section.
        EXPECT_EQ(error, c.message);
    }
    // A dword shorter than four bytes still reads (its missing high bytes are zero).
    this->putRaw(u"Kinds", u"Short", regtype::Dword, bytes({0x34, 0x12}));
    // The low byte comes first: 0x34 + 0x12 * 256 = 0x1234.
    EXPECT_EQ(this->reg.readInteger(u"Kinds", u"Short", 0), 0x1234);
}

TYPED_TEST(OrvoRegBoth, AValueThatCannotBeSetRaisesFailedToSetData) {
    // The registry refuses value names over 16383 characters; the key itself opens fine.
    const std::u16string name(16384, u'n');
    // The message carries the name in full, all 16384 characters, without shortening it.
    const std::string expected = "Failed to set data for '" + utf8(name) + "'";
    EXPECT_EQ(this->registryError([&] { this->reg.writeString(u"Set", name, u"x"); }), expected);
    EXPECT_EQ(this->registryError([&] { this->reg.writeInteger(u"Set", name, 1); }), expected);
    EXPECT_EQ(this->registryError([&] { this->reg.writeFloat(u"Set", name, 1.0); }), expected);
    // The section is created before the value is set, so a refused value still leaves its key
    // behind.
    EXPECT_TRUE(this->keyExists(u"Set"));
}

TYPED_TEST(OrvoRegBoth, LastUsedDBUpperCasesOnlyTheLettersAToZ) {
    this->reg.setLastUsedDB(u"shop-\u00e9a1");
    // The text is stored as given, and the upper-casing happens on reading. The é keeps its case
    // because it is not among A to Z, so "shop-éa1" reads back as "SHOP-éA1".
    EXPECT_EQ(this->getRaw(u"Database", u"DefaultDatabase"),
              (RegValue{regtype::Sz, platform::textToRegData(u"shop-\u00e9a1")}));
    EXPECT_EQ(this->reg.lastUsedDB(), u"SHOP-\u00e9A1");
}

TYPED_TEST(OrvoRegBoth, ALowerCaseDefaultDatabaseFindsItsEntryWhateverTheEntryKeysCase) {
    this->putRaw(u"Database", u"DefaultDatabase", regtype::Sz, platform::textToRegData(u"shop1"));
    this->putRaw(u"Database\\List\\Shop1", u"ServerPath", regtype::Sz,
                 platform::textToRegData(u"srv:/data/shop1.fdb"));
    this->putRaw(u"Database\\List\\Shop1", u"LocalPath", regtype::Sz,
                 platform::textToRegData(u"/data/shop1.fdb"));
    // Three spellings meet here: "shop1" in the value, "SHOP1" from the read and "Shop1" as the
    // key. The path lookups work because registry key names are matched without regard to case.
    // The argument picks the path: true for ServerPath, false for LocalPath.
    EXPECT_EQ(this->reg.lastUsedDB(), u"SHOP1");
    EXPECT_EQ(this->reg.getLastUsedDBPath(true), u"srv:/data/shop1.fdb");
    EXPECT_EQ(this->reg.getLastUsedDBPath(false), u"/data/shop1.fdb");
}

TYPED_TEST(OrvoRegBoth, WithoutADefaultDatabaseThePathsAreEmptyEvenWithEntries) {
    this->putRaw(u"Database\\List\\Shop1", u"ServerPath", regtype::Sz,
                 platform::textToRegData(u"srv:/data/shop1.fdb"));
    this->putRaw(u"Database\\List\\Shop1", u"LocalPath", regtype::Sz,
                 platform::textToRegData(u"/data/shop1.fdb"));
    // A single entry is not taken as a substitute for the default that is not set; both paths stay
    // empty.
    EXPECT_EQ(this->reg.getLastUsedDBPath(true), u"");
    EXPECT_EQ(this->reg.getLastUsedDBPath(false), u"");
}

// Each row is the entry's name, local path and server path, joined by the separator. The result is
// the index of the row to select. With an empty third argument the entry name is compared with the
// default database; otherwise the argument is compared with the two paths and the default is
// ignored.
TYPED_TEST(OrvoRegBoth, GetDBDetailsListsEveryEntryAndSelectsTheLastMatch) {
    auto put = [&](const std::u16string& entry, const std::u16string& name,
                   const std::u16string& value) {
        this->putRaw(u"Database\\List\\" + entry, name, regtype::Sz,
                     platform::textToRegData(value));
    };
    // Local paths as the system writes them.
#ifdef _WIN32
    const std::u16string D = u"\\", kData = u"C:\\data\\", kDataUpper = u"C:\\DATA\\";
#else
    const std::u16string D = u"/", kData = u"/data/", kDataUpper = u"/DATA/";
#endif
    // The detour through ".." makes this path differ from its normal form, rel/beta.fdb, so the
    // cases below can tell whether a path was resolved before it was compared.
    const std::u16string relative = u"rel" + D + u".." + D + u"rel" + D + u"beta.fdb";
    // Alpha and Delta share a local path, so one search matches rows 0 and 2 and shows which wins.
    // Epsilon has no server path, and Gamma, created further down, has neither.
    put(u"Alpha", u"LocalPath", kData + u"alpha.fdb");
    put(u"Alpha", u"ServerPath", u"srv:/data/alpha.fdb");
    // Written with the server path first, to show that a row's order of fields does not follow the
    // order of the values.
    put(u"beta", u"ServerPath", u"srv:beta");
    put(u"beta", u"LocalPath", relative);
    put(u"Delta", u"LocalPath", kData + u"alpha.fdb");
    put(u"Delta", u"ServerPath", u"other");
    put(u"Epsilon", u"LocalPath", kData + u"\u00e4.fdb");
    ASSERT_TRUE(RegistryKey::open(RootKey::LocalMachine, kBase + u"\\Database\\List\\Gamma",
                                  KeyAccess::Full, OpenMode::Create));

    // The old line must be gone afterwards: the list is cleared and not added to.
    std::vector<std::u16string> list{u"caller's old line"};
    this->reg.getDBDetails(list, u"|", u"");
    // A path that is not stored leaves its field empty but keeps the separators, hence "Gamma||".
    // The relative path is shown as stored, not resolved. The positions here, 0 for Alpha to 4 for
    // Gamma, are the results expected in the cases below.
    EXPECT_EQ(list, (std::vector<std::u16string>{
                        u"Alpha|" + kData + u"alpha.fdb|srv:/data/alpha.fdb",
                        u"beta|" + relative + u"|srv:beta",
                        u"Delta|" + kData + u"alpha.fdb|other",
                        u"Epsilon|" + kData + u"\u00e4.fdb|",
                        u"Gamma||",
                    }));

    // Relative local paths are resolved against the current folder, so the expected absolute path
    // has to start from it.
    const std::u16string cwd = platform::fromUtf8(std::filesystem::current_path().string());
    struct Case {
        const char* label;
        std::u16string defaultDatabase; // "" removes the value
        std::u16string defaultDB;
        int32_t expected;
    };
    // The search starts from 0 when no path is given and from -1 when one is, and that start is
    // the result if nothing matches. For "/DATA/ALPHA.FDB" rows 0 and 2 both match without regard
    // to case, and the later one, 2, stays. In the last case "Alpha" is a valid default name, but
    // the given path rules it out and the result is -1.
    const std::vector<Case> cases = {
        {"no default anywhere", u"", u"", 0},
        {"default name, any case", u"BeTa", u"", 1},
        {"default name matching nothing", u"Zeta", u"", 0},
        {"local path, later match wins", u"", kDataUpper + u"ALPHA.FDB", 2},
        {"server path as read", u"beta", u"SRV:/DATA/ALPHA.FDB", 0},
        {"relative local path made absolute", u"", cwd + D + u"rel" + D + u"beta.fdb", 1},
        {"relative path as given matches nothing", u"", relative, -1},
        {"only A to Z ignore case", u"", kData + u"\u00c4.fdb", -1},
        {"other letters compare exactly", u"", kData + u"\u00e4.fdb", 3},
        {"nothing matches", u"Alpha", u"nowhere", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one store, so a default left by an earlier case has to be removed.
        // Deleting a value that is not there is ignored.
        if (c.defaultDatabase.empty())
            this->reg.deleteKey(u"Database", u"DefaultDatabase");
        else
            this->reg.setLastUsedDB(c.defaultDatabase);
        std::vector<std::u16string> rows;
        EXPECT_EQ(this->reg.getDBDetails(rows, u";", c.defaultDB), c.expected);
        // The selection does not filter: the five entries are listed even when the result is -1.
        EXPECT_EQ(rows.size(), 5u);
    }
}

TYPED_TEST(OrvoRegBoth, GetDBDetailsWithoutAListClearsTheListAndKeepsTheStartingResult) {
    std::vector<std::u16string> list{u"old"};
    // With no entries to compare, the starting result comes back unchanged: 0 for an empty path,
    // -1 for a given one.
    EXPECT_EQ(this->reg.getDBDetails(list, u"|", u""), 0);
    EXPECT_TRUE(list.empty());
    list = {u"old"};
    EXPECT_EQ(this->reg.getDBDetails(list, u"|", u"/some.fdb"), -1);
    EXPECT_TRUE(list.empty());
    // An empty list key behaves the same.
    ASSERT_TRUE(RegistryKey::open(RootKey::LocalMachine, kBase + u"\\Database\\List",
                                  KeyAccess::Full, OpenMode::Create));
    EXPECT_EQ(this->reg.getDBDetails(list, u"|", u"/some.fdb"), -1);
    EXPECT_TRUE(list.empty());
}

TYPED_TEST(OrvoRegBoth, GetDBDetailsRaisesForAPathThatIsNotText) {
    this->putRaw(u"Database\\List\\Bad", u"LocalPath", regtype::Dword, bytes({1, 0, 0, 0}));
    std::vector<std::u16string> list;
    // The error from reading one entry leaves getDBDetails; the entry is neither skipped nor shown
    // with an empty path.
    EXPECT_EQ(this->registryError([&] { this->reg.getDBDetails(list, u"|", u""); }),
              "Invalid data type for 'LocalPath'");
}

// The running module's path comes from the command line; a file with a name of its own makes
// the expected slot name independent of the test program's name.
class ModuleNameScope {
public:
    // The file is written before the command line names it, so the path leads to a file that
    // exists. argv needs a writable char pointer, which is why arg0 is not const.
    explicit ModuleNameScope(const std::filesystem::path& file) {
        std::ofstream(file) << "x";
        std::string arg0 = file.string();
        char* argv[] = {arg0.data(), nullptr};
        platform::setCommandLine(1, argv);
    }
    // The command line is process-wide, so it is reset before the next test can see this module's
    // name.
    ~ModuleNameScope() { platform::setCommandLine(0, nullptr); }
};

TYPED_TEST(OrvoRegBoth, TheCommandSlotIsReadAndTheRunningModulesOwnSlotEmptied) {
    // The sandbox folder holds the file, and its own name must not show in the slot: just "Orvo
    // Tool.exe" is expected below.
    ModuleNameScope module(this->sandbox.folder() / "Orvo Tool.exe");
    this->reg.SetCommandSequence(u"Orvo Tool.exe", u"OPEN 7");
    EXPECT_EQ(this->getRaw(u"IDEx\\Orvo Tool.exe", u"COMMAND"),
              (RegValue{regtype::Sz, platform::textToRegData(u"OPEN 7")}));

    // An empty name means the running module's own slot. Reading it also uses the command up: the
    // value stays but holds empty text, so the same command is not delivered twice.
    EXPECT_EQ(this->reg.GetCommandSequence(u""), u"OPEN 7");
    EXPECT_EQ(this->getRaw(u"IDEx\\Orvo Tool.exe", u"COMMAND"),
              (RegValue{regtype::Sz, platform::textToRegData(u"")}));

    // Another module's command is read and stays; this module's own slot is emptied.
    this->reg.SetCommandSequence(u"Other.exe", u"CLOSE");
    // The own slot is filled again so that its emptying can be seen when another module's command
    // is read.
    this->reg.SetCommandSequence(u"Orvo Tool.exe", u"MINE");
    EXPECT_EQ(this->reg.GetCommandSequence(u"Other.exe"), u"CLOSE");
    EXPECT_EQ(this->reg.readString(u"IDEx\\Other.exe", u"COMMAND", u"?"), u"CLOSE");
    EXPECT_EQ(this->reg.readString(u"IDEx\\Orvo Tool.exe", u"COMMAND", u"?"), u"");
    // A module that never had a slot reads empty and still gets its own slot emptied.
    EXPECT_EQ(this->reg.GetCommandSequence(u"Never.exe"), u"");
}

#ifndef _WIN32
TYPED_TEST(OrvoRegBoth, TheModuleSlotIsNamedAfterTheLastBackslashColonOrSlash) {
    // Legal characters in a file name here; the slot is still named by the last part only.
    ModuleNameScope module(this->sandbox.folder() / "C:\\Orvo\\pre:Tool.exe");
    this->reg.SetCommandSequence(u"Tool.exe", u"RUN");
    // After the last slash the name is still "C:\Orvo\pre:Tool.exe"; cutting at the last backslash
    // and colon as well leaves "Tool.exe", the slot filled above.
    EXPECT_EQ(this->reg.GetCommandSequence(u""), u"RUN");
    EXPECT_EQ(this->reg.readString(u"IDEx\\Tool.exe", u"COMMAND", u"?"), u"");
}
#endif

TYPED_TEST(OrvoRegBoth, DeleteKeyRemovesTheValueAndKeepsOrCreatesTheSection) {
    this->reg.writeString(u"D", u"Gone", u"x");
    this->reg.writeString(u"D", u"Stays", u"y");
    // "gone" removes the value written as "Gone", since value names are matched without regard to
    // case, and its neighbour stays.
    this->reg.deleteKey(u"D", u"gone");
    EXPECT_FALSE(this->getRaw(u"D", u"Gone"));
    EXPECT_TRUE(this->getRaw(u"D", u"Stays"));
    this->reg.deleteKey(u"D", u"Gone"); // missing: ignored
    // Here neither the section nor the value exists. The call opens the section in a way that
    // creates it, so an empty key is left behind.
    this->reg.deleteKey(u"New", u"X");
    EXPECT_TRUE(this->keyExists(u"New"));
}

TYPED_TEST(OrvoRegBoth, DeleteSectionRemovesOneLevelWithEverythingBelow) {
    this->reg.writeString(u"Top", u"v", u"1");
    this->reg.writeString(u"Top\\A\\B", u"v", u"2");
    this->reg.writeString(u"Top\\C", u"v", u"3");
    // Shares its first letters with "Top", so a deletion that compared only the start of the path
    // would take it along.
    this->reg.writeString(u"Topper", u"v", u"4");
    this->reg.writeString(u"", u"Base", u"5");
    // The different case still finds "Top", and the subkeys A, A\B and C go with it.
    this->reg.deleteSection(u"top");
    EXPECT_FALSE(this->keyExists(u"Top"));
    EXPECT_TRUE(this->keyExists(u"Topper"));
    EXPECT_EQ(this->reg.readString(u"", u"Base", u""), u"5");
}

TYPED_TEST(OrvoRegBoth, DeleteSectionOfANestedSectionLeavesItsSiblingsAndParents) {
    this->reg.writeString(u"Database", u"DefaultDatabase", u"Shop2");
    this->reg.writeString(u"Database\\List\\Shop1", u"LocalPath", u"/a");
    this->reg.writeString(u"Database\\List\\Shop1\\Deep\\Deeper", u"x", u"y");
    this->reg.writeString(u"Database\\List\\Shop2", u"LocalPath", u"/b");
    // Only the last part of the path is deleted, with the keys below it. "Database", "List" and
    // the neighbour "Shop2" must survive.
    this->reg.deleteSection(u"Database\\List\\SHOP1");
    EXPECT_FALSE(this->keyExists(u"Database\\List\\Shop1"));
    EXPECT_EQ(this->reg.readString(u"Database\\List\\Shop2", u"LocalPath", u""), u"/b");
    EXPECT_EQ(this->reg.lastUsedDB(), u"SHOP2");
    // A section that is not there: nothing to remove, nothing else touched.
    const std::string before = this->hive();
    this->reg.deleteSection(u"Database\\List\\Missing");
    EXPECT_EQ(this->hive(), before);
}

TYPED_TEST(OrvoRegBoth, DeleteSectionWithAnEmptyLastPartDeletesNothing) {
    this->reg.writeString(u"", u"Base", u"1");
    this->reg.writeString(u"Database", u"DefaultDatabase", u"Shop1");
    this->reg.writeString(u"Database\\List\\Shop1", u"LocalPath", u"/a");
    const std::string before = this->hive();
    // These sections end in a backslash or are empty, so there is no key name after the last
    // separator. Treating that empty name as a key could remove the parent with all its entries,
    // so the whole hive is compared after each call.
    for (const std::u16string section : {u"", u"Database\\", u"Database\\List\\", u"\\"}) {
        this->reg.deleteSection(section);
        EXPECT_EQ(this->hive(), before) << utf8(section);
    }
}

TYPED_TEST(OrvoRegBoth, GetValueNamesListsInTheRegistrysOrder) {
    // Written neither in alphabetical nor in reverse order, so a sorted result can be told from
    // one that keeps the order of writing.
    for (const auto* name : {u"b", u"A", u"c"})
        this->reg.writeString(u"Names", name, u"x");
    std::vector<std::u16string> list{u"old"};
    this->reg.GetValueNames(u"Names", list);
#ifdef _WIN32
    // The system's registry chooses its order; the store keeps it.
    std::vector<std::u16string> registryOrder;
    RegistryKey::open(RootKey::LocalMachine, kBase + u"\\Names", KeyAccess::Read,
                      OpenMode::Existing)
        .valueNames(registryOrder);
    EXPECT_EQ(list, registryOrder);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::u16string>{u"A", u"b", u"c"}));
#else
    // The hive file keeps the order of writing and the store passes it on without sorting.
    EXPECT_EQ(list, (std::vector<std::u16string>{u"b", u"A", u"c"}));
#endif
}

#ifndef _WIN32
// Only the hive files can be corrupt.
TYPED_TEST(OrvoRegBoth, ACorruptHiveFailsEveryOperationAndStaysAsItWas) {
    const std::string corrupt = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\Orvo]\n"
                                "\"ProgramFolder\"=C:\\Orvo\n";
    // The store was already constructed on a sound hive, so each error below comes from the
    // operation itself, which has to read the file again.
    this->sandbox.writeHive(RootKey::LocalMachine, corrupt);
    const std::string where =
        "\"" + this->sandbox.hive(RootKey::LocalMachine).string() + "\": line 4:";
    auto& reg = this->reg;
    std::vector<std::u16string> list;
    // Reads, writes and deletions are listed alike. The last entry constructs a second store,
    // whose constructor must meet the same error.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"readString", [&] { reg.readString(u"", u"ProgramFolder", u""); }},
        {"readInteger", [&] { reg.readInteger(u"A", u"B", 0); }},
        {"readFloat", [&] { reg.readFloat(u"A", u"B"); }},
        {"lastUsedDB", [&] { reg.lastUsedDB(); }},
        {"getLastUsedDBPath", [&] { reg.getLastUsedDBPath(true); }},
        {"lastUser", [&] { reg.lastUser(); }},
        {"getDBDetails", [&] { reg.getDBDetails(list, u"|", u""); }},
        {"GetValueNames", [&] { reg.GetValueNames(u"", list); }},
        {"GetCommandSequence", [&] { reg.GetCommandSequence(u"X"); }},
        {"writeString", [&] { reg.writeString(u"A", u"B", u"c"); }},
        {"writeInteger", [&] { reg.writeInteger(u"A", u"B", 1); }},
        {"writeFloat", [&] { reg.writeFloat(u"A", u"B", 1.0); }},
        {"setLastUsedDB", [&] { reg.setLastUsedDB(u"X"); }},
        {"deleteKey", [&] { reg.deleteKey(u"", u"ProgramFolder"); }},
        {"deleteSection", [&] { reg.deleteSection(u"Database"); }},
        {"SetCommandSequence", [&] { reg.SetCommandSequence(u"X", u"Y"); }},
        {"a new store", [] { TypeParam another; }},
    };
    for (const auto& [label, call] : calls) {
        SCOPED_TRACE(label);
        try {
            // Called inside try instead of EXPECT_THROW so that the message can be examined: it
            // must name both the hive file and the line.
            call();
            ADD_FAILURE() << "no error";
        } catch (const platform::RegistryFileError& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
        }
    }
    // Checked after the writes and deletions too: a refused operation must not replace the file
    // with a repaired or emptied one, which would lose the settings in it.
    EXPECT_EQ(this->sandbox.readHive(RootKey::LocalMachine), corrupt);
}
#endif

// Differences between the twins.

class OrvoRegTwins : public OrvoRegBoth<uOrvoReg::TOrvoReg> {
protected:
    // A second store on the same sandbox, built after the base class has set it up. Both see the
    // same keys, so the tests below give each its own section names or take the order of calls
    // into account.
    uOrvoRegBasic::TOrvoReg basic;
};

TEST_F(OrvoRegTwins, OnlyTheTwinLeavesAnEmptySectionBehindOnARead) {
    EXPECT_EQ(reg.readString(u"Main\\Missing", u"x", u"def"), u"def");
    EXPECT_EQ(reg.readInteger(u"Main\\Missing", u"x", 3), 3);
    // Not even the parent appears after the reads, so this store opens the section without
    // creating any part of its path.
    EXPECT_FALSE(keyExists(u"Main"));

    EXPECT_EQ(basic.readString(u"Twin\\Missing", u"x", u"def"), u"def");
    // The other store returns the same default but creates the section while reading, parents
    // included.
    EXPECT_TRUE(keyExists(u"Twin\\Missing"));
    std::vector<std::u16string> names{u"stale"};
    basic.GetValueNames(u"Twin\\Missing", names);
    EXPECT_TRUE(names.empty());
}

TEST_F(OrvoRegTwins, ValueNamesOfAMissingSection) {
    std::vector<std::u16string> list{u"untouched"};
    // This store leaves the caller's list as it was when the section is missing, so a caller
    // cannot take an unchanged list for the section's content.
    reg.GetValueNames(u"Nowhere", list);
    EXPECT_EQ(list, std::vector<std::u16string>{u"untouched"});
    EXPECT_FALSE(keyExists(u"Nowhere"));

    // The order matters: this call creates "Nowhere", so the check that the first store did not
    // create it has to come before. The new section has no values, which leaves the list empty.
    basic.GetValueNames(u"Nowhere", list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(keyExists(u"Nowhere"));
}

TEST_F(OrvoRegTwins, GetKeyNamesListsSubKeysSortedAndLeavesTheListForAMissingSection) {
    for (const auto* name : {u"b", u"A", u"c"})
        reg.writeString(std::u16string(u"Keys\\") + name, u"v", u"x");
    // A value in the parent section, to show that only subkeys are listed and values are not.
    reg.writeString(u"Keys", u"value", u"not a key");
    std::vector<std::u16string> list{u"old"};
    reg.GetKeyNames(u"Keys", list);
    // The keys were written as b, A, c and come back sorted, unlike value names, which keep the
    // registry's order. The old line is gone.
    EXPECT_EQ(list, (std::vector<std::u16string>{u"A", u"b", u"c"}));
    list = {u"untouched"};
    // A missing section is neither listed as empty nor created; the list keeps its line.
    reg.GetKeyNames(u"Nowhere", list);
    EXPECT_EQ(list, std::vector<std::u16string>{u"untouched"});
    EXPECT_FALSE(keyExists(u"Nowhere"));
}

} // namespace

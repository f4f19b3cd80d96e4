/*
 * Checks the text form of a registry hive in memory, on systems other than Windows. Trees of
 * HiveKey objects are built by hand and written with formatHive, or text is read with parseHive
 * and looked up in the resulting tree; the round-trip tests do both. Malformed text must end in a
 * RegistryFileError that gives the file name, the line and the reason. No hive file is opened:
 * "test.reg" is just the name passed in for those messages.
 */
#ifndef _WIN32

#include "platform/RegHiveFormat.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using platform::RegistryFileError;
using platform::RegValue;
using platform::RootKey;
using platform::hive::formatHive;
using platform::hive::HiveKey;
using platform::hive::parseHive;
namespace regtype = platform::regtype;

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

// Takes int so that callers can list values such as 0xff without a cast; each is cut to its low
// eight bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

std::unique_ptr<HiveKey> parse(const std::string& text, RootKey root = RootKey::LocalMachine) {
    return parseHive(text, root, "test.reg");
}

// The result refers into the tree, so it is valid only while the root lives. Callers that pass a
// temporary, as in valueAt(*parse(text), ...), must use the result within the same statement. A
// missing key or value throws, which fails the running test without a null check in each caller.
const RegValue& valueAt(HiveKey& root, const std::vector<std::u16string>& path,
                        std::u16string_view name) {
    HiveKey* key = root.find(path);
    if (!key)
        throw std::runtime_error("missing key");
    const auto* value = key->findValue(name);
    if (!value)
        throw std::runtime_error("missing value " + platform::toUtf8(name));
    return value->value;
}

// The error text of parsing `text`, or "" when it parsed.
std::string parseError(const std::string& text) {
    // Only the parser's own error type is turned into text. Any other exception passes through and
    // fails the test.
    try {
        parse(text);
    } catch (const RegistryFileError& e) {
        return e.what();
    }
    return {};
}

// One value in both forms: the type and raw bytes held in the tree, and the single line expected
// for it under its key.
struct TypeCase {
    const char* label;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    const char* line; // how the value is written
};

TEST(RegHiveFormat, EveryValueTypeRoundTripsToTheSameBytes) {
    // Text gets the quoted form only if that form can give back the same bytes. A line break, a
    // missing closing zero, an inner zero or a lone surrogate switches to hex(1), which lists the
    // raw bytes. In the same way four dword bytes 2a 00 00 80 are read low byte first and give
    // dword:8000002a, while a dword of two bytes falls back to hex(4).
    const std::vector<TypeCase> cases = {
        {"text", regtype::Sz, platform::textToRegData(u"C:\\Orvo\\ \"q\" \u00e9\U0001F600"),
         "\"v\"=\"C:\\\\Orvo\\\\ \\\"q\\\" \xC3\xA9\xF0\x9F\x98\x80\""},
        {"empty text", regtype::Sz, platform::textToRegData(u""), "\"v\"=\"\""},
        {"text with a line break", regtype::Sz, platform::textToRegData(u"a\nb"),
         "\"v\"=hex(1):61,00,0a,00,62,00,00,00"},
        {"text without its zero", regtype::Sz, bytes({0x61, 0x00}), "\"v\"=hex(1):61,00"},
        {"text with an inner zero", regtype::Sz, bytes({0x61, 0, 0, 0, 0x62, 0, 0, 0}),
         "\"v\"=hex(1):61,00,00,00,62,00,00,00"},
        {"text with a lone surrogate", regtype::Sz, bytes({0x00, 0xD8, 0, 0}),
         "\"v\"=hex(1):00,d8,00,00"},
        {"expandable text", regtype::ExpandSz, platform::textToRegData(u"%TEMP%"),
         "\"v\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00"},
        {"binary", regtype::Binary, bytes({0x00, 0xff, 0x10}), "\"v\"=hex:00,ff,10"},
        {"empty binary", regtype::Binary, {}, "\"v\"=hex:"},
        {"dword", regtype::Dword, bytes({0x2a, 0x00, 0x00, 0x80}), "\"v\"=dword:8000002a"},
        {"short dword", regtype::Dword, bytes({0x01, 0x02}), "\"v\"=hex(4):01,02"},
        {"big-endian dword", regtype::DwordBigEndian, bytes({0, 0, 0, 1}),
         "\"v\"=hex(5):00,00,00,01"},
        {"multi text", regtype::MultiSz, bytes({0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}),
         "\"v\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        {"qword", regtype::Qword, bytes({1, 2, 3, 4, 5, 6, 7, 8}),
         "\"v\"=hex(b):01,02,03,04,05,06,07,08"},
        {"none", regtype::None, {}, "\"v\"=hex(0):"},
        {"resource list", regtype::ResourceList, bytes({9}), "\"v\"=hex(8):09"},
        {"unknown type number", 0x12345678u, bytes({7}), "\"v\"=hex(12345678):07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HiveKey root(u"HKEY_LOCAL_MACHINE");
        bool created = false;
        // obtainSubKey makes the key if needed and returns a reference to it inside the tree. The
        // flag it fills in does not matter here.
        root.obtainSubKey(u"K", created).setValue(u"v", RegValue{c.type, c.data});
        const std::string text = formatHive(root, RootKey::LocalMachine);
        // The whole output is compared, so the blank line that closes each key is part of the
        // format too.
        EXPECT_EQ(text, kHeader + "[HKEY_LOCAL_MACHINE\\K]\n" + c.line + "\n\n");
        const auto back = parse(text);
        // Compared with the original type and bytes, not with the tree, so a loss on either way
        // shows up.
        EXPECT_EQ(valueAt(*back, {u"K"}, u"v"), (RegValue{c.type, c.data}));
    }
}

TEST(RegHiveFormat, LongByteListsWrapAndReadBack) {
    // At "xx," for each byte, 300 bytes need about 900 characters, which is at least 12 lines of
    // 80. The check for more than 5 continued lines therefore leaves room for other wrap widths.
    // Counting past 255 starts again at 0, so each byte value occurs.
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 300; ++i)
        data.push_back(static_cast<std::uint8_t>(i));
    HiveKey root(u"HKEY_CURRENT_USER");
    root.setValue(u"Blob", RegValue{regtype::Binary, data});
    const std::string text = formatHive(root, RootKey::CurrentUser);

    std::istringstream lines(text);
    std::string line;
    int continued = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80u) << line;
        // The test for an empty line comes first because back() on an empty string is undefined.
        continued += !line.empty() && line.back() == '\\';
    }
    EXPECT_GT(continued, 5);
    // The empty path makes find return the root itself, where Blob was set.
    EXPECT_EQ(valueAt(*parse(text, RootKey::CurrentUser), {}, u"Blob").data, data);
}

TEST(RegHiveFormat, ReadsAHandWrittenExport) {
    // Mixes what a person may write: CRLF line ends, a comment, blanks around "=", a short dword,
    // a wrapped byte list, a closing backslash in a key line, and a key that appears twice in
    // different letter case.
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; a comment line\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\Orvo]\r\n"
                             "\"ProgramFolder\"=\"C:\\\\Orvo\\\\\"\r\n"
                             "@=\"default\"\r\n"
                             "  \"Spaced\" = dword:2A  \r\n"
                             "\"Wrapped\"=hex:01,02,\\\r\n"
                             "  03,04,\\\r\n"
                             "  05\r\n"
                             "\r\n"
                             "[hkey_local_machine\\software\\KORVANE\\orvo\\Database\\]\r\n"
                             "\"DefaultDatabase\"=\"shop1\"\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvane\\Orvo]\r\n"
                             "\"ProgramFolder\"=\"D:\\\\Later wins\"\r\n";
    auto root = parse(text);
    const std::vector<std::u16string> orvo = {u"software", u"korvane", u"ORVO"};
    // The second section for the same key adds to the first one: ProgramFolder is replaced, while
    // the default value, Spaced and Wrapped stay.
    EXPECT_EQ(platform::regDataToText(valueAt(*root, orvo, u"programfolder").data),
              u"D:\\Later wins");
    // The "@" line sets the default value, which is stored under the empty name.
    EXPECT_EQ(platform::regDataToText(valueAt(*root, orvo, u"").data), u"default");
    // The digits 2A are fewer than eight and are filled up on the left, giving 42 as four bytes,
    // low byte first.
    EXPECT_EQ(valueAt(*root, orvo, u"Spaced"), (RegValue{regtype::Dword, bytes({42, 0, 0, 0})}));
    EXPECT_EQ(valueAt(*root, orvo, u"Wrapped").data, bytes({1, 2, 3, 4, 5}));
    const std::vector<std::u16string> database = {u"SOFTWARE", u"Korvane", u"Orvo", u"Database"};
    EXPECT_EQ(platform::regDataToText(valueAt(*root, database, u"DefaultDatabase").data), u"shop1");
    // The key keeps the case it was first written with.
    EXPECT_EQ(root->findSubKey(u"SOFTWARE")->findSubKey(u"KORVANE")->name(), u"Korvane");
}

std::string utf16le(std::u16string_view text) {
    // The mark FF FE announces low byte first, and the loop keeps to that order: U+20AC becomes AC
    // 20.
    std::string out = "\xFF\xFE";
    for (const char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

TEST(RegHiveFormat, ReadsUtf16WithItsByteOrderMarkAsItIs) {
    const std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                                u"[HKEY_CURRENT_USER\\SOFTWARE\\Korvane\\Orvo\\Database\\List\\"
                                u"F\u00e6r\u00f8 \u20ac]\r\n"
                                u"\"ServerPath\"=\"srv:C:\\\\Data\\\\\u00c6r\u00f8.fdb\"\r\n"
                                u"\"Count\"=dword:00000007\r\n";
    auto root = parse(utf16le(text), RootKey::CurrentUser);
    // The file spells the last key with small æ and ø and the lookup with capitals, so matching
    // without case must work beyond ASCII.
    const std::vector<std::u16string> entry = {u"SOFTWARE", u"Korvane", u"Orvo",
                                               u"Database", u"List",    u"F\u00c6R\u00d8 \u20ac"};
    EXPECT_EQ(platform::regDataToText(valueAt(*root, entry, u"ServerPath").data),
              u"srv:C:\\Data\\\u00c6r\u00f8.fdb");
    EXPECT_EQ(valueAt(*root, entry, u"Count").data, bytes({7, 0, 0, 0}));
}

TEST(RegHiveFormat, ReadsUtf8WithOrWithoutItsMarkAndBlankFilesAsEmpty) {
    const std::string body = kHeader + "[HKEY_LOCAL_MACHINE\\A]\n\"N\"=\"\xC3\xA9\"\n";
    // The three mark bytes must be skipped before the header is compared, or the first line would
    // not match it.
    for (const std::string& text : {body, "\xEF\xBB\xBF" + body}) {
        EXPECT_EQ(platform::regDataToText(valueAt(*parse(text), {u"a"}, u"n").data), u"\u00e9");
    }
    // Input with nothing but line breaks or a mark is an empty hive and needs no header. Once
    // there is other text, the header is required, as the error cases below show.
    for (const std::string blank : {"", "\n\n", "\xEF\xBB\xBF", "\xFF\xFE"}) {
        const auto root = parse(blank);
        EXPECT_FALSE(root->hasSubKeys());
        EXPECT_TRUE(root->values().empty());
    }
}

TEST(RegHiveFormat, WritesKeysSortedAndEmptyKeysToo) {
    HiveKey root(u"HKEY_LOCAL_MACHINE");
    bool created = false;
    HiveKey& software = root.obtainSubKey(u"Software", created);
    // Added as b, A, c and expected as A, b, c, so the output does not depend on the order of
    // creation.
    software.obtainSubKey(u"b", created);
    software.obtainSubKey(u"A", created)
        .setValue(u"x", RegValue{regtype::Dword, bytes({1, 0, 0, 0})});
    software.obtainSubKey(u"c", created);
    // Software, b and c hold no values yet get their own sections; without these, b and c would be
    // lost on the next read.
    EXPECT_EQ(formatHive(root, RootKey::LocalMachine),
              kHeader + "[HKEY_LOCAL_MACHINE\\Software]\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\A]\n\"x\"=dword:00000001\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\b]\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\c]\n\n");
}

TEST(RegHiveFormat, NamesMatchWithoutCaseAndKeepTheirFirstCase) {
    HiveKey root(u"HKEY_CURRENT_USER");
    bool created = false;
    HiveKey& key = root.obtainSubKey(u"Stra\u00dfe \u00c4", created);
    EXPECT_TRUE(created);
    // Cleared by hand, so that a true left from the first call cannot be taken for the second
    // call's answer.
    created = false;
    // Comparing addresses shows that the same key came back and not an equal copy.
    EXPECT_EQ(&root.obtainSubKey(u"STRA\u00dfE \u00e4", created), &key);
    EXPECT_FALSE(created);
    EXPECT_EQ(key.name(), u"Stra\u00dfe \u00c4");

    key.setValue(u"Value", RegValue{regtype::Sz, platform::textToRegData(u"1")});
    key.setValue(u"VALUE", RegValue{regtype::Sz, platform::textToRegData(u"2")});
    key.setValue(u"other", RegValue{regtype::Sz, platform::textToRegData(u"3")});
    // Three calls leave two values: VALUE found Value, replaced its data with "2" and kept the
    // first spelling.
    ASSERT_EQ(key.values().size(), 2u);
    EXPECT_EQ(key.values()[0].name, u"Value");
    EXPECT_EQ(platform::regDataToText(key.values()[0].value.data), u"2");
    EXPECT_TRUE(key.removeValue(u"oThEr"));
    // Removing a name that is already gone returns false and is no error.
    EXPECT_FALSE(key.removeValue(u"other"));
    EXPECT_TRUE(root.removeSubKey(u"stra\u00dfe \u00e4"));
    EXPECT_FALSE(root.hasSubKeys());
}

TEST(RegHiveFormat, SplitsKeyPaths) {
    struct Case {
        std::u16string path;
        bool ok;
        std::vector<std::u16string> names;
    };
    // The empty path is valid and gives no names, which stands for the root. One closing backslash
    // is dropped, but any other empty name is refused: "A\\" loses one backslash and still has an
    // empty name after A. The last two rows stand on either side of the limit of 255 characters
    // for a name.
    const std::vector<Case> cases = {
        {u"", true, {}},
        {u"A", true, {u"A"}},
        {u"A\\B\\C", true, {u"A", u"B", u"C"}},
        {u"A\\B\\", true, {u"A", u"B"}}, // one trailing "\" names the same key
        {u"A\\\\B", false, {}},
        {u"\\A", false, {}},
        {u"\\", false, {}},
        {u"A\\\\", false, {}},
        {u"A\nB", false, {}},
        {std::u16string(255, u'k'), true, {std::u16string(255, u'k')}},
        {std::u16string(256, u'k'), false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> names;
        EXPECT_EQ(platform::hive::splitKeyPath(c.path, names), c.ok) << platform::toUtf8(c.path);
        // The names are compared only after success, as nothing is expected of the vector when a
        // path is refused.
        if (c.ok) {
            EXPECT_EQ(names, c.names) << platform::toUtf8(c.path);
        }
    }
}

// A key path of a chain of "\\A" names, `depth` keys below the root.
std::string keyChain(std::size_t depth) {
    // The root is not counted in depth, so a depth of 2 gives HKEY_LOCAL_MACHINE\A\A.
    std::string path = "HKEY_LOCAL_MACHINE";
    for (std::size_t i = 0; i < depth; ++i)
        path += "\\A";
    return path;
}

TEST(RegHiveFormat, KeysNestDeeperThanTheRegistryAllowsAreRefusedNotFollowed) {
    // The registry holds at most 512 levels of keys. A file that nests far deeper must be refused
    // as unreadable instead of being built into a tree that the process cannot free or write back.
    const auto atLimit = parse(kHeader + "[" + keyChain(512) + "]\n");
    // The limit itself is still allowed: all 512 levels can be looked up, and the next check
    // writes them back.
    EXPECT_NE(atLimit->find(std::vector<std::u16string>(512, u"A")), nullptr);
    EXPECT_FALSE(platform::hive::formatHive(*atLimit, RootKey::LocalMachine).empty());

    // 513 is the first depth over the limit. A million must end in the same orderly error and not
    // exhaust the stack.
    for (const std::size_t depth : {std::size_t{513}, std::size_t{1000000}}) {
        const std::string error = parseError(kHeader + "[" + keyChain(depth) + "]\n");
        EXPECT_NE(error.find("line 3:"), std::string::npos) << depth << ": " << error;
        EXPECT_NE(error.find("deeper than 512"), std::string::npos) << depth << ": " << error;
    }

    std::vector<std::u16string> names;
    std::u16string path = u"A";
    // Starts with one name and adds 512, giving 513. Cutting the last two characters, a backslash
    // and an A, then leaves exactly 512.
    for (int i = 1; i < 513; ++i)
        path += u"\\A";
    EXPECT_FALSE(platform::hive::splitKeyPath(path, names));
    path.resize(path.size() - 2);
    EXPECT_TRUE(platform::hive::splitKeyPath(path, names));
    // The vector was also passed to the refused call, so this count shows too that no names from
    // it are left over.
    EXPECT_EQ(names.size(), 512u);
}

TEST(RegHiveFormat, UnreadableTextNamesTheFileAndLine) {
    struct Case {
        std::string text;
        // Counted from 1 over the whole text, header included.
        int line;
        const char* reason;
    };
    const std::string k = "[HKEY_LOCAL_MACHINE\\K]\n";
    const std::vector<Case> cases = {
        {"REGEDIT4\n", 1, "expected the header"},
        {"\n\nnot a header\n", 3, "expected the header"},
        {kHeader + "\"v\"=\"x\"\n", 3, "a value before the first key"},
        {kHeader + k + "v=1\n", 4, "neither a key, a value nor a comment"},
        {kHeader + "[HKEY_LOCAL_MACHINE\\K\n", 3, "must end with"},
        {kHeader + "[HKEY_CURRENT_USER\\K]\n", 3, "not under HKEY_LOCAL_MACHINE"},
        {kHeader + "[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 3, "key name"},
        {kHeader + "[-HKEY_LOCAL_MACHINE\\K]\n", 3, "deletion"},
        {kHeader + k + "\"v\"=-\n", 4, "deletion"},
        {kHeader + k + "\"v\"=\"open\n", 4, "closing quote"},
        {kHeader + k + "\"v=\"x\"\n", 4, "expected \"=\""},
        {kHeader + k + "\"v\"=\"a\\nb\"\n", 4, "escape"},
        {kHeader + k + "\"v\"=\"x\" y\n", 4, "after the closing quote"},
        {kHeader + k + "\"v\"=dword:123456789\n", 4, "dword:"},
        {kHeader + k + "\"v\"=dword:\n", 4, "dword:"},
        {kHeader + k + "\"v\"=hex:0g\n", 4, "two hex digits"},
        {kHeader + k + "\"v\"=hex:01,,02\n", 4, "two hex digits"},
        {kHeader + k + "\"v\"=hex:100\n", 4, "two hex digits"},
        {kHeader + k + "\"v\"=hex(z):00\n", 4, "type number"},
        {kHeader + k + "\"v\"=hex(2)00\n", 4, "expected \":\""},
        {kHeader + k + "\"v\"=hex:01,\\\n  02,\\", 5, "past the end"},
        {kHeader + k + "\"v\"=hex:01,\\\n  zz\n", 5, "two hex digits"},
        {kHeader + k + "\"v\"=str:x\n", 4, "unknown kind"},
        {kHeader + k + "\"v\"=\"\xC3\"\n", 4, "not valid UTF-8"},
        {"\xFE\xFF", 1, "big-endian"},
        {"\xFF\xFE\x41", 1, "odd number of bytes"},
        {utf16le(u"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\\xD800]\n"), 2,
         "unpaired surrogate"},
    };
    for (const auto& c : cases) {
        // Text that parses gives an empty string, in which none of the three searches below finds
        // anything, so an accepted bad file fails the test.
        const std::string error = parseError(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_NE(error.find("\"test.reg\""), std::string::npos) << error;
        EXPECT_NE(error.find("line " + std::to_string(c.line) + ":"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace

#endif

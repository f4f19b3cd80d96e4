/*
 * Turns the bytes of a hive file into a tree of HiveKey nodes, and such a tree back into text.
 * Parsing first cuts the input into numbered lines, then walks them with a current key that a
 * bracketed line selects and a value line fills; a line that breaks the syntax ends the parse with
 * a RegistryFileError giving a line number. Writing goes through the tree depth first and picks
 * for each value a notation that reads back to the same type and bytes. Lookups on both paths
 * compare names through foldName, so spellings that differ in case meet in one entry.
 */
#ifndef _WIN32

#include "platform/RegHiveFormat.h"

#include "platform/AsciiText.h"
#include "platform/TextConv.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>

namespace platform::hive {

namespace {

constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";

bool isSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Whether every surrogate is part of a pair, so the text survives the trip through UTF-8.
bool isWellFormed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half just checked; the next round would otherwise take it for an
            // unpaired one. D83D DE00 passes as one pair, DE00 alone does not.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// A line break would cut the entry's line in two, so such a name cannot be kept. The length counts
// UTF-16 units, so a surrogate pair takes two. An empty name passes: it is the default value's
// name, and splitKeyPath refuses empty key names itself.
bool isStorableName(std::u16string_view name, std::size_t maxLength) {
    if (name.size() > maxLength || !isWellFormed(name))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char16_t c) { return c == 0 || c == u'\r' || c == u'\n'; });
}

bool isBlank(char16_t c) {
    return kBlanks.find(c) != std::u16string_view::npos;
}

// 1 to 8 hex digits and nothing else.
bool parseHexNumber(std::u16string_view s, std::uint32_t& out) {
    // At most 8 digits keep the shifts below within 32 bits. "2a" goes from 0 to 2 to 0x2a, which
    // is 42. After a bad digit, out holds the digits read so far.
    if (s.empty() || s.size() > 8)
        return false;
    out = 0;
    for (const char16_t c : s) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return false;
        out = (out << 4) | static_cast<std::uint32_t>(d);
    }
    return true;
}

// One line without its line end, with its number counted from 1 for error messages.
struct Line {
    std::u16string text;
    std::size_t number;
};

// Serves a single parse: decode appends to fLines, which is not cleared. The file name is held by
// reference, so the caller's string must outlive the parser.
class Parser {
public:
    Parser(RootKey root, const std::string& fileName) : fRoot(root), fFileName(fileName) {}

    std::unique_ptr<HiveKey> parse(std::string_view bytes) {
        decode(bytes);
        auto rootKey = std::make_unique<HiveKey>(rootName(fRoot));
        std::size_t i = 0;
        while (i < fLines.size() && trimmed(fLines[i].text).empty())
            ++i;
        if (i == fLines.size())
            return rootKey;
        if (trimmed(fLines[i].text) != kHeader)
            fail(fLines[i].number, "expected the header \"Windows Registry Editor Version 5.00\"");
        // Stays valid while further sections are added, because each sub key is a separate heap
        // object owned by its parent's map.
        HiveKey* current = nullptr;
        for (++i; i < fLines.size(); ++i) {
            const std::u16string_view text = trimmed(fLines[i].text);
            // Comments have no place in the tree, so a file that is read, changed and written back
            // loses them.
            if (text.empty() || text.front() == u';')
                continue;
            if (text.front() == u'[') {
                // A key that appears twice yields the same node, so the values of both sections
                // are merged.
                current = &section(*rootKey, text, fLines[i].number);
            } else if (text.front() == u'"' || text.front() == u'@') {
                if (!current)
                    fail(fLines[i].number, "a value before the first key");
                // The index goes by reference: a continued byte list moves it to the last line it
                // used, and the loop then goes on behind that line.
                value(*current, i);
            } else {
                fail(fLines[i].number, "neither a key, a value nor a comment");
            }
        }
        return rootKey;
    }

private:
    [[noreturn]] void fail(std::size_t line, const std::string& reason) const {
        throw RegistryFileError("Cannot read the registry hive \"" + fFileName + "\": line " +
                                std::to_string(line) + ": " + reason);
    }

    // Fills fLines from the byte-order mark's encoding, or from UTF-8 when there is none. At least
    // one line results even for empty input, which lets hexBytes use fLines.back().
    void decode(std::string_view bytes) {
        const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
            bytes.remove_prefix(2);
            if (bytes.size() % 2 != 0)
                fail(1, "UTF-16 text with an odd number of bytes");
            std::u16string text;
            text.reserve(bytes.size() / 2);
            // The low byte comes first: 41 00 gives 0x0041, "A". The even size checked above keeps
            // i + 1 in range.
            for (std::size_t i = 0; i < bytes.size(); i += 2)
                text.push_back(static_cast<char16_t>(byteAt(i) | (byteAt(i + 1) << 8)));
            splitLines(text);
            // Checked after splitting so that the message can name the line. Splitting cannot
            // separate a pair, since a line feed is not a surrogate.
            for (const Line& line : fLines) {
                if (!isWellFormed(line.text))
                    fail(line.number, "broken UTF-16 (an unpaired surrogate)");
            }
            return;
        }
        if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF)
            fail(1, "UTF-16 big-endian text is not supported");
        if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF)
            bytes.remove_prefix(3);
        std::size_t number = 1;
        while (true) {
            const std::size_t end = bytes.find('\n');
            const std::string_view raw = bytes.substr(0, end);
            std::u16string text = fromUtf8(raw);
            // The converter replaces broken sequences silently; a file written back from such a
            // reading would lose data, so it is refused instead.
            if (toUtf8(text) != raw)
                fail(number, "not valid UTF-8");
            // Drops the first half of a Windows line end; carriage returns elsewhere in the line
            // stay in the text.
            if (!text.empty() && text.back() == u'\r')
                text.pop_back();
            fLines.push_back({std::move(text), number});
            // The last line has no line feed. Leaving here matters, because end + 1 would wrap to
            // 0 and the loop would read the same rest again.
            if (end == std::string_view::npos)
                break;
            bytes.remove_prefix(end + 1);
            ++number;
        }
    }

    void splitLines(std::u16string_view text) {
        std::size_t number = 1;
        while (true) {
            const std::size_t end = text.find(u'\n');
            std::u16string line(text.substr(0, end));
            if (!line.empty() && line.back() == u'\r')
                line.pop_back();
            fLines.push_back({std::move(line), number});
            if (end == std::u16string_view::npos)
                break;
            text.remove_prefix(end + 1);
            ++number;
        }
    }

    // Finds or creates the key named by a bracketed line, including parents that have no line of
    // their own.
    HiveKey& section(HiveKey& rootKey, std::u16string_view text, std::size_t number) {
        if (text.size() >= 2 && text[1] == u'-')
            fail(number, "key deletion entries are not supported in a hive");
        // A lone "[" ends here too, so size() - 2 below cannot wrap.
        if (text.back() != u']')
            fail(number, "a key line must end with \"]\"");
        const std::u16string_view path = text.substr(1, text.size() - 2);
        const std::size_t slash = path.find(u'\\');
        const std::u16string_view head = path.substr(0, slash);
        // Folded, so "hkey_local_machine" is accepted as well. The other root's name is refused,
        // as a file holds one root.
        if (foldName(head) != foldName(rootName(fRoot)))
            fail(number, "the key is not under " + toUtf8(rootName(fRoot)));
        std::vector<std::u16string> names;
        if (slash != std::u16string_view::npos && !splitKeyPath(path.substr(slash + 1), names)) {
            // splitKeyPath stores a name before it checks the depth, so a path that is too deep
            // leaves kMaxKeyDepth + 1 names behind. That count tells this failure from a bad name.
            if (names.size() > kMaxKeyDepth)
                fail(number, "keys nested deeper than " + std::to_string(kMaxKeyDepth) + " levels");
            fail(number, "an empty, over-long or unstorable key name");
        }
        HiveKey* key = &rootKey;
        bool created = false;
        for (const auto& name : names)
            key = &key->obtainSubKey(name, created);
        return *key;
    }

    // Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
    std::u16string quoted(std::u16string_view text, std::size_t& pos, std::size_t number) {
        std::u16string out;
        for (++pos; pos < text.size(); ++pos) {
            const char16_t c = text[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            if (c == u'\\') {
                if (pos + 1 >= text.size() || (text[pos + 1] != u'\\' && text[pos + 1] != u'"'))
                    fail(number, "an escape other than \\\\ or \\\" in quoted text");
                ++pos;
                out.push_back(text[pos]);
            } else {
                out.push_back(c);
            }
        }
        fail(number, "quoted text without its closing quote");
    }

    // Reads one value line into the key. index may end on a later line when a byte list is
    // continued, so the starting line's number is kept for the messages here.
    void value(HiveKey& key, std::size_t& index) {
        const std::size_t number = fLines[index].number;
        // A view into fLines, which must not grow or change while values are read; decode has
        // finished filling it by then.
        const std::u16string_view text = trimmed(fLines[index].text);
        std::size_t pos = 0;
        std::u16string name;
        if (text.front() == u'@')
            pos = 1;
        else
            name = quoted(text, pos, number);
        // Quoted text can still hold a raw zero character or carriage return, so the name is
        // checked here as well.
        if (!isStorableValueName(name))
            fail(number, "an over-long or unstorable value name");
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        if (pos >= text.size() || text[pos] != u'=')
            fail(number, "expected \"=\" after the value name");
        const std::u16string_view data = trimmed(text.substr(pos + 1));

        RegValue value;
        if (!data.empty() && data.front() == u'"') {
            std::size_t end = 0;
            const std::u16string content = quoted(data, end, number);
            if (!trimmed(data.substr(end)).empty())
                fail(number, "text after the closing quote");
            value.type = regtype::Sz;
            value.data = textToRegData(content);
        } else if (data == u"-") {
            fail(number, "value deletion entries are not supported in a hive");
        } else if (startsWithAscii(data, u"dword:")) {
            std::uint32_t n = 0;
            if (!parseHexNumber(trimmed(data.substr(6)), n))
                fail(number, "dword: needs 1 to 8 hex digits");
            value.type = regtype::Dword;
            // Stores the number low byte first: 0000002a becomes the bytes 2a 00 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                value.data.push_back(static_cast<std::uint8_t>(n >> shift));
        } else if (startsWithAscii(data, u"hex")) {
            std::u16string_view rest = data.substr(3);
            value.type = regtype::Binary;
            if (!rest.empty() && rest.front() == u'(') {
                // The type number is hexadecimal: in hex(b) the bracket closes at 2, substr(1, 1)
                // is "b" and the type is 11. Empty brackets fail in parseHexNumber.
                const std::size_t close = rest.find(u')');
                if (close == std::u16string_view::npos ||
                    !parseHexNumber(rest.substr(1, close - 1), value.type))
                    fail(number, "hex(n): needs a type number of 1 to 8 hex digits");
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != u':')
                fail(number, "expected \":\" after hex");
            value.data = hexBytes(rest.substr(1), index);
        } else {
            fail(number, "unknown kind of value data");
        }
        // If the name came up before under this key, the later data replaces the earlier.
        key.setValue(name, std::move(value));
    }

    // A comma-separated byte list; a line ending in "\" continues on the next line.
    std::vector<std::uint8_t> hexBytes(std::u16string_view first, std::size_t& index) {
        // A copy rather than a view, because the list may be put together from several lines.
        std::u16string joined(trimmed(first));
        while (!joined.empty() && joined.back() == u'\\') {
            joined.pop_back();
            // Moves the caller's index as well, so the continuation lines are not parsed again as
            // entries of their own.
            if (++index >= fLines.size())
                fail(fLines.back().number, "a continued value runs past the end of the file");
            joined += trimmed(fLines[index].text);
        }
        // After the joining, index stands on the list's last line, so a bad byte anywhere in the
        // list is reported with that line's number.
        const std::size_t number = fLines[index].number;
        std::vector<std::uint8_t> bytes;
        std::u16string_view rest = trimmed(joined);
        // "hex:" with nothing behind it is valid and means zero bytes; appendHex writes empty data
        // this way.
        if (rest.empty())
            return bytes;
        while (true) {
            const std::size_t comma = rest.find(u',');
            const std::u16string_view item = trimmed(rest.substr(0, comma));
            std::uint32_t byte = 0;
            // Two digits at most keep the number within one byte, and a single digit is accepted:
            // "a" gives 0a. A trailing comma leaves an empty item, which parseHexNumber refuses.
            if (item.size() > 2 || !parseHexNumber(item, byte))
                fail(number, "a byte list needs two hex digits per byte, separated by commas");
            bytes.push_back(static_cast<std::uint8_t>(byte));
            if (comma == std::u16string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        return bytes;
    }

    RootKey fRoot;
    const std::string& fFileName;
    std::vector<Line> fLines;
};

// Quoted with the two escapes of the format; surrogate pairs are converted together.
void appendQuotedText(std::string& out, std::u16string_view text) {
    out.push_back('"');
    std::u16string escaped;
    escaped.reserve(text.size());
    for (const char16_t c : text) {
        if (c == u'\\' || c == u'"')
            escaped.push_back(u'\\');
        escaped.push_back(c);
    }
    out += toUtf8(escaped);
    out.push_back('"');
}

// The text of REG_SZ data when it can be written as a quoted text and read back to the same
// bytes: even size, one terminating zero at the end and none before, no line break, well formed.
bool storableText(const std::vector<std::uint8_t>& data, std::u16string& text) {
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 ||
        data[data.size() - 2] != 0)
        return false;
    text.clear();
    // Stops before the last two bytes, the terminating zero: 41 00 42 00 00 00 gives "AB", and 00
    // 00 alone gives an empty text. On failure text may hold a part of the data.
    for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
        const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0 || c == u'\r' || c == u'\n')
            return false;
        text.push_back(c);
    }
    return isWellFormed(text);
}

// line comes in as the name and type prefix and is then reused for each following line. Empty data
// leaves just the prefix.
void appendHex(std::string& out, std::string line, const std::vector<std::uint8_t>& bytes) {
    // Wrapped like the Windows export: lines of at most 80 characters, continued with "\".
    constexpr std::size_t kWidth = 77;
    char item[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        std::string token = item;
        if (i + 1 < bytes.size())
            token.push_back(',');
        // The comma counts as part of the token, so a break falls behind it. A continued line
        // takes 25 bytes: 2 blanks plus 25 times 3 characters make 77, and "\" follows. A prefix
        // already beyond the width is closed before its first byte, which hexBytes can read.
        if (line.size() + token.size() > kWidth && line.size() > 2) {
            out += line;
            out += "\\\n";
            line = "  ";
        }
        line += token;
    }
    out += line;
    out.push_back('\n');
}

// The short notations are used where they lose nothing. Text that storableText refuses, or a Dword
// that is not 4 bytes long, falls through to hex(n), which keeps the type and the exact bytes.
void appendValue(std::string& out, const HiveValue& v) {
    std::string line;
    if (v.name.empty())
        line = "@";
    else
        appendQuotedText(line, v.name);
    line.push_back('=');
    const RegValue& value = v.value;
    std::u16string text;
    if (value.type == regtype::Sz && storableText(value.data, text)) {
        appendQuotedText(line, text);
        out += line;
        out.push_back('\n');
    } else if (value.type == regtype::Dword && value.data.size() == 4) {
        // The top byte is cast before its shift, since 0x80 or more moved up by 24 does not fit a
        // signed int. 2a 00 00 00 gives 0x2a and is written as dword:0000002a.
        const std::uint32_t n = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                (static_cast<std::uint32_t>(value.data[3]) << 24);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", n);
        out += line + "dword:" + digits + "\n";
    } else if (value.type == regtype::Binary) {
        appendHex(out, line + "hex:", value.data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        appendHex(out, line + prefix, value.data);
    }
}

// Writes a key before its sub keys. A key without values still gets its line, or it would vanish
// on the next read; the root needs none, as parse creates it anyway. The recursion goes as deep as
// the tree, which kMaxKeyDepth bounds for parsed paths.
void appendKey(std::string& out, const HiveKey& key, const std::u16string& path, bool isRoot) {
    if (!isRoot || !key.values().empty()) {
        out += "[" + toUtf8(path) + "]\n";
        for (const HiveValue& v : key.values())
            appendValue(out, v);
        out.push_back('\n');
    }
    for (const HiveKey* sub : key.subKeys())
        appendKey(out, *sub, path + u"\\" + sub->name(), false);
}

} // namespace

std::u16string foldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        // Surrogates are left alone, so characters outside the 16-bit range keep their case and
        // compare exactly.
        if (isSurrogate(c))
            continue;
        const UChar32 upper = u_toupper(c);
        // An upper-case form that does not fit one unit is dropped and the unit stays, so folding
        // does not change a name's length.
        if (upper <= 0xFFFF)
            c = static_cast<char16_t>(upper);
    }
    return folded;
}

HiveKey* HiveKey::findSubKey(std::u16string_view name) const {
    const auto it = fSubKeys.find(foldName(name));
    return it == fSubKeys.end() ? nullptr : it->second.get();
}

// created is set to true but not reset, so a caller can pass one flag along a whole path and learn
// whether any level was new. It must start out false.
HiveKey& HiveKey::obtainSubKey(std::u16string_view name, bool& created) {
    // operator[] adds an empty slot for an unknown name, which is filled just below, so no null
    // key stays in the map.
    auto& slot = fSubKeys[foldName(name)];
    if (!slot) {
        slot = std::make_unique<HiveKey>(std::u16string(name));
        created = true;
    }
    return *slot;
}

// Removes the key with everything below it; a caller that wants to spare sub keys has to check
// hasSubKeys first.
bool HiveKey::removeSubKey(std::u16string_view name) {
    return fSubKeys.erase(foldName(name)) > 0;
}

// Ordered by folded name, unit by unit, as the map sorts them. The pointers belong to this key and
// end with the sub keys they point to.
std::vector<const HiveKey*> HiveKey::subKeys() const {
    std::vector<const HiveKey*> keys;
    keys.reserve(fSubKeys.size());
    for (const auto& [folded, key] : fSubKeys)
        keys.push_back(key.get());
    return keys;
}

// The pointer leads into a vector, so adding or removing a value may invalidate it.
const HiveValue* HiveKey::findValue(std::u16string_view name) const {
    const std::u16string folded = foldName(name);
    for (const HiveValue& v : fValues) {
        if (v.folded == folded)
            return &v;
    }
    return nullptr;
}

void HiveKey::setValue(std::u16string_view name, RegValue value) {
    // The cast is sound because this method is not const, so the values it reaches may be changed.
    if (auto* existing = const_cast<HiveValue*>(findValue(name))) {
        existing->value = std::move(value);
        return;
    }
    fValues.push_back({std::u16string(name), foldName(name), std::move(value)});
}

bool HiveKey::removeValue(std::u16string_view name) {
    const std::u16string folded = foldName(name);
    const auto it = std::find_if(fValues.begin(), fValues.end(),
                                 [&](const HiveValue& v) { return v.folded == folded; });
    if (it == fValues.end())
        return false;
    fValues.erase(it);
    return true;
}

// An empty path gives this key itself, which is how the root is addressed.
HiveKey* HiveKey::find(const std::vector<std::u16string>& path) {
    HiveKey* key = this;
    for (const auto& name : path) {
        key = key->findSubKey(name);
        if (!key)
            return nullptr;
    }
    return key;
}

std::u16string rootName(RootKey root) {
    return root == RootKey::LocalMachine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

// For "SOFTWARE\Orvo\" the result is SOFTWARE and Orvo, and an empty path gives no names and
// succeeds. On failure, names holds those accepted before the fault.
bool splitKeyPath(std::u16string_view path, std::vector<std::u16string>& names) {
    names.clear();
    if (!path.empty() && path.front() == u'\\')
        return false;
    // Takes off a single backslash; with two at the end an empty name remains, which the loop
    // refuses.
    if (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    if (path.empty())
        return true;
    while (true) {
        const std::size_t slash = path.find(u'\\');
        const std::u16string_view name = path.substr(0, slash);
        if (name.empty() || !isStorableName(name, kMaxKeyNameLength))
            return false;
        // Stored before the depth check on purpose: Parser::section reads the excess count to
        // choose its message.
        names.emplace_back(name);
        if (names.size() > kMaxKeyDepth)
            return false;
        if (slash == std::u16string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

// The empty name is allowed and stands for the default value, written as "@".
bool isStorableValueName(std::u16string_view name) {
    return isStorableName(name, kMaxValueNameLength);
}

std::unique_ptr<HiveKey> parseHive(std::string_view bytes, RootKey root,
                                   const std::string& fileName) {
    return Parser(root, fileName).parse(bytes);
}

// An empty root gives the header and a blank line, which parse reads back as an empty root.
std::string formatHive(const HiveKey& rootKey, RootKey root) {
    std::string out = toUtf8(kHeader);
    out += "\n\n";
    appendKey(out, rootKey, rootName(root), true);
    return out;
}

} // namespace platform::hive

#endif

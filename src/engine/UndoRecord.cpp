/*
 * Turns an undo record into lines of text and back, and holds the checks and digests both
 * directions share. RecordWriter sends each line to its sink while adding it to a running CRC and
 * line count, which finish puts into the closing line. RecordReader keeps the same two figures
 * while it parses, and compares them when the closing line arrives. Both sides number long values
 * in the order they appear, so lines must be read in the order they were written. The table line
 * also comes first, then its key, columns and kinds, since rows are checked against those.
 */
#include "engine/UndoRecord.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace engine {

namespace {

// The writer puts out this version alone; the reader takes either and lets it decide whether kept
// values may occur.
constexpr std::string_view kFirstLine = "Vellicor undo record\t2";
constexpr std::string_view kFirstLineOne = "Vellicor undo record\t1";
// A value at least this long is kept once however many rows repeat it.
constexpr std::size_t kSharedFrom = 64;
constexpr const char* kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Tabs separate fields and line feeds separate lines, so neither may stand raw in a field. The
// backslash is doubled so that a text holding a real backslash and a t is not read back as a tab.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The reverse of escaped. It accepts just the four escapes written there, and the line number
// serves only the error message.
std::string unescaped(std::string_view text, int line) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; the loop's own increment then passes it.
        if (++i == text.size())
            throw UndoRecordError("line " + std::to_string(line) + ": a text ends in \\");
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        default:
            throw UndoRecordError("line " + std::to_string(line) + ": unknown escape \\" + text[i]);
        }
    }
    return out;
}

// The leading letter keeps the kinds apart: null is "~", the text "~" is "t~", and an empty text
// is a lone "t".
std::string valueField(const RecordedValue& value) {
    switch (value.kind) {
    case RecordedValue::Kind::Null:
        return "~";
    case RecordedValue::Kind::Text:
        return "t" + escaped(value.data);
    case RecordedValue::Kind::Bytes:
        return "b" + base64(value.data);
    }
    return "~";
}

RecordedValue parseValue(std::string_view field, int line) {
    if (field == "~")
        return {};
    if (field.starts_with('t'))
        return RecordedValue::text(unescaped(field.substr(1), line));
    if (field.starts_with('b')) {
        try {
            return RecordedValue::bytes(fromBase64(field.substr(1)));
        } catch (const UndoRecordError& e) {
            // fromBase64 does not know where its text stands, so the line number is added here.
            throw UndoRecordError("line " + std::to_string(line) + ": " + e.what());
        }
    }
    throw UndoRecordError("line " + std::to_string(line) +
                          ": not a value: " + std::string(field.substr(0, 20)));
}

// These names are written into the records, so changing one makes existing records unreadable.
constexpr std::array<std::pair<ColumnKind, std::string_view>, 4> kKinds = {{
    {ColumnKind::Value, "value"},
    {ColumnKind::Bytes, "bytes"},
    {ColumnKind::TextBlob, "text-blob"},
    {ColumnKind::BytesBlob, "bytes-blob"},
}};

std::string_view kindName(ColumnKind kind) {
    for (const auto& [k, name] : kKinds)
        if (k == kind)
            return name;
    return "value";
}

// The digits are a least width, filled with zeros: 10 with two digits gives "0a". The buffer holds
// the 16 digits of the largest value and the terminating zero.
std::string hex(std::uint64_t value, int digits) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%0*llx", digits, static_cast<unsigned long long>(value));
    return buffer;
}

// from_chars stops quietly at the first character that is no digit, so the end is compared too:
// "12x" is refused, as is a number over 64 bits.
std::uint64_t parseHex(std::string_view text, int line) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UndoRecordError("line " + std::to_string(line) + ": not a hexadecimal number");
    return value;
}

// Gives at least one field, even for an empty line, so f[0] can be read without a check. Empty
// fields are kept: "a", a tab and nothing more gives two. The views point into the line and last
// no longer than it does.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return out;
        start = tab + 1;
    }
}

} // namespace

RecordWriter::RecordWriter(Sink sink) : fSink(std::move(sink)), fCrc(kCrc32Start) {}

// The parts must already be escaped, as they are joined as they stand. Count, bytes and CRC take
// in the line feed, which the reader has to add back because it gets its lines without one.
void RecordWriter::line(const std::vector<std::string>& parts) {
    fLine.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            fLine += '\t';
        fLine += parts[i];
    }
    fLine += '\n';
    fCrc = crc32Update(fCrc, fLine);
    ++fLines;
    fBytes += fLine.size();
    fSink(fLine);
}

void RecordWriter::header(const UndoRecord& record) {
    line({std::string(kFirstLine)});
    line({"# Puts back what one conversion changed: vellicor-convert --undo THIS-FILE "
          "(--dry-run first shows it)."});
    line({"database", escaped(record.database)});
    line({"location", escaped(record.location)});
    line({"created", escaped(record.created)});
    line({"written", escaped(record.written)});
}

void RecordWriter::table(const RecordedTable& table) {
    line({"table", escaped(table.name)});
    std::vector<std::string> key{"key"};
    for (const auto& k : table.key)
        key.push_back(escaped(k));
    line(key);
    std::vector<std::string> columns{"columns"}, kinds{"kinds"};
    for (const auto& c : table.columns) {
        columns.push_back(escaped(c.name));
        kinds.emplace_back(kindName(c.kind));
    }
    line(columns);
    line(kinds);
}

// Gives the field for a row, and may first write a "value" line of its own. The row methods
// therefore gather their parts completely before they write the row's line, which puts the value
// ahead of its first use.
std::string RecordWriter::valueField(const RecordedValue& value) {
    // A value of 63 bytes is written in place; one of 64 is kept and referred to.
    if (value.isNull() || value.data.size() < kSharedFrom)
        return engine::valueField(value);
    // The map holds digests instead of the values, so memory does not grow with their length.
    // rowDigest also covers the kind, so a text and a byte value with the same bytes get separate
    // numbers.
    const auto key = std::tuple(value.data.size(), rowDigest({value}), crc32(value.data));
    // emplace leaves an existing entry alone, so a repeated value finds its first number. Numbers
    // start at 1, and the reader insists on this sequence.
    auto [at, added] = fShared.emplace(key, fShared.size() + 1);
    const std::string number = std::to_string(at->second);
    if (added)
        line({"value", number, engine::valueField(value)});
    return "=" + number;
}

void RecordWriter::removed(const RemovedRow& row) {
    std::vector<std::string> parts{"removed"};
    for (const auto& v : row.values)
        parts.push_back(valueField(v));
    line(parts);
}

// The key values carry no column names, as their number and order follow the table's key line.
// With a key of one column and two changed columns the line has 1 + 1 + 1 + 4 = 7 fields.
void RecordWriter::changed(const ChangedRow& row) {
    std::vector<std::string> parts{"changed"};
    for (const auto& v : row.key)
        parts.push_back(valueField(v));
    parts.push_back(hex(row.digest, 16));
    for (const auto& [column, value] : row.before) {
        parts.push_back(escaped(column));
        parts.push_back(valueField(value));
    }
    line(parts);
}

std::uint32_t RecordWriter::checksum() const {
    return crc32Final(fCrc);
}

// The closing line goes straight to the sink and not through line(), because the count and CRC it
// states cover the lines before it. Its own length still counts in bytes().
void RecordWriter::finish() {
    const std::string closing = "end\t" + std::to_string(fLines) + "\t" + hex(checksum(), 8) + "\n";
    fBytes += closing.size();
    fSink(closing);
}

// Puts the changed rows before the removed ones, the order in which UndoCapture writes them.
std::string recordText(const UndoRecord& record) {
    std::string text;
    RecordWriter w([&text](std::string_view piece) { text += piece; });
    w.header(record);
    for (const auto& table : record.tables) {
        w.table(table);
        for (const auto& row : table.changed)
            w.changed(row);
        for (const auto& row : table.removed)
            w.removed(row);
    }
    w.finish();
    return text;
}

RecordReader::RecordReader(bool keepRows) : fKeepRows(keepRows), fCrc(kCrc32Start) {}

void RecordReader::line(std::string_view text) {
    if (fEnded)
        throw UndoRecordError("line " + std::to_string(fLines + 2) +
                              ": the record goes on after its closing line");
    // Tested before the CRC and the count are updated, so the closing line stays out of both, as
    // in the writer.
    if (text.starts_with("end\t")) {
        closingLine(text);
        return;
    }
    fCrc = crc32Update(fCrc, text);
    fCrc = crc32Update(fCrc, "\n");
    // Raised before bodyLine, which takes it as the number of the current line, starting at 1.
    ++fLines;
    bodyLine(text);
}

std::uint32_t RecordReader::checksum() const {
    return crc32Final(fCrc);
}

void RecordReader::closingLine(std::string_view text) {
    const auto last = fields(text);
    if (last.size() != 3)
        throw UndoRecordError("the record's closing line is damaged");
    // Compared as text, so a count with leading zeros or other characters fails as well.
    if (std::to_string(fLines) != last[1])
        throw UndoRecordError("the record's line count does not match its closing line");
    if (parseHex(last[2], 0) != checksum())
        throw UndoRecordError("the record is damaged: its check sum does not match its lines");
    fEnded = true;
}

// Moves the record out, so it is to be called once, after the last line.
UndoRecord RecordReader::finish() {
    if (!fEnded)
        throw UndoRecordError("the record is cut short: it does not end with its closing line");
    return std::move(fRecord);
}

// Handles one line by its first field. A line is parsed and checked whether or not rows are kept;
// fKeepRows decides only what is stored.
void RecordReader::bodyLine(std::string_view line) {
    const int lineNumber = static_cast<int>(fLines);
    if (lineNumber == 1) {
        if (line == kFirstLineOne)
            fVersion = 1;
        else if (line == kFirstLine)
            fVersion = 2;
        else
            throw UndoRecordError("not an undo record of this program (line 1)");
        return;
    }
    if (line.starts_with('#'))
        return;
    UndoRecord& record = fRecord;
    // Points at the last element of record.tables. Adding a table may move the others in memory,
    // but the pointer is set anew in that same step.
    RecordedTable*& table = fTable;
    const auto f = fields(line);
    const std::string_view what = f[0];
    const auto need = [&](std::size_t count) {
        if (f.size() < count)
            throw UndoRecordError("line " + std::to_string(lineNumber) + ": too few fields");
    };
    const auto needTable = [&] {
        if (!table)
            throw UndoRecordError("line " + std::to_string(lineNumber) +
                                  ": a row before its table");
    };
    if (what == "database" || what == "location" || what == "created" || what == "written") {
        need(2);
        std::string value = unescaped(f[1], lineNumber);
        (what == "database"   ? record.database
         : what == "location" ? record.location
         : what == "created"  ? record.created
                              : record.written) = std::move(value);
    } else if (what == "value" && fVersion >= 2) {
        need(3);
        // The numbers must run 1, 2, 3 without a gap, because value() uses them as positions in
        // fShared.
        if (f[1] != std::to_string(fSharedCount + 1))
            throw UndoRecordError("line " + std::to_string(lineNumber) +
                                  ": a kept value out of its order");
        RecordedValue kept = parseValue(f[2], lineNumber);
        // Counted even when the value itself is dropped, so that references can still be checked.
        ++fSharedCount;
        if (fKeepRows)
            fShared.push_back(std::move(kept));
    } else if (what == "table") {
        need(2);
        table = &record.tables.emplace_back();
        table->name = unescaped(f[1], lineNumber);
    } else if (what == "key") {
        needTable();
        for (std::size_t i = 1; i < f.size(); ++i)
            table->key.push_back(unescaped(f[i], lineNumber));
    } else if (what == "columns") {
        needTable();
        // The kind is a placeholder until the kinds line, which therefore has to follow this one.
        for (std::size_t i = 1; i < f.size(); ++i)
            table->columns.push_back({unescaped(f[i], lineNumber), ColumnKind::Value});
    } else if (what == "kinds") {
        needTable();
        if (f.size() != table->columns.size() + 1)
            throw UndoRecordError("line " + std::to_string(lineNumber) +
                                  ": not one kind for each column");
        for (std::size_t i = 1; i < f.size(); ++i) {
            bool known = false;
            for (const auto& [kind, name] : kKinds)
                if (f[i] == name) {
                    // Field 0 is the word "kinds", so field i belongs to column i - 1.
                    table->columns[i - 1].kind = kind;
                    known = true;
                }
            if (!known)
                throw UndoRecordError("line " + std::to_string(lineNumber) +
                                      ": unknown column kind " + std::string(f[i]));
        }
    } else if (what == "removed") {
        needTable();
        if (f.size() != table->columns.size() + 1)
            throw UndoRecordError("line " + std::to_string(lineNumber) +
                                  ": not one value for each column");
        RemovedRow row;
        for (std::size_t i = 1; i < f.size(); ++i)
            row.values.push_back(value(f[i], lineNumber));
        if (fKeepRows)
            table->removed.push_back(std::move(row));
    } else if (what == "changed") {
        needTable();
        const std::size_t keys = table->key.size();
        // The first test also guards the subtraction, which is unsigned and would wrap on a short
        // line. What is left after the word, key and digest must be pairs: with one key column, 7
        // fields leave 4, which is two columns with their old values.
        if (f.size() < keys + 2 || (f.size() - keys - 2) % 2 != 0)
            throw UndoRecordError("line " + std::to_string(lineNumber) +
                                  ": a changed row needs its key, digest and columns");
        ChangedRow row;
        for (std::size_t i = 1; i <= keys; ++i)
            row.key.push_back(value(f[i], lineNumber));
        row.digest = parseHex(f[keys + 1], lineNumber);
        for (std::size_t i = keys + 2; i < f.size(); i += 2)
            row.before.emplace_back(unescaped(f[i], lineNumber), value(f[i + 1], lineNumber));
        if (fKeepRows)
            table->changed.push_back(std::move(row));
    } else {
        throw UndoRecordError("line " + std::to_string(lineNumber) + ": unknown line \"" +
                              std::string(what.substr(0, 20)) + "\"");
    }
}

// Resolves a reference to a kept value, or parses the field in place. In version 1 a field
// starting with "=" goes to parseValue, which refuses it.
RecordedValue RecordReader::value(std::string_view field, int line) const {
    if (fVersion < 2 || !field.starts_with('='))
        return parseValue(field, line);
    std::uint64_t number = 0;
    const auto [end, error] =
        std::from_chars(field.data() + 1, field.data() + field.size(), number);
    // Comparing with the count so far refuses a reference to a value that has not come yet. Zero
    // is refused because the position taken below is number - 1.
    if (error != std::errc() || end != field.data() + field.size() || number == 0 ||
        number > fSharedCount)
        throw UndoRecordError("line " + std::to_string(line) + ": no kept value " +
                              std::string(field.substr(1, 20)));
    // Without kept rows there is nothing to look up; the null stands in for a row that the caller
    // discards.
    return fKeepRows ? fShared[number - 1] : RecordedValue{};
}

UndoRecord parseRecord(std::string_view text) {
    // With a line feed at the very end, the search in the loop finds one every time. An empty text
    // is refused here too.
    if (!text.ends_with('\n'))
        throw UndoRecordError("the record is cut short: it does not end with its closing line");
    RecordReader reader;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        reader.line(text.substr(start, end - start));
        start = end + 1;
    }
    return reader.finish();
}

// The digest is stored in records and compared later, so the order of the values, the numbering of
// Kind and the bytes mixed in must stay as they are.
std::uint64_t rowDigest(const std::vector<RecordedValue>& values) {
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    for (const auto& v : values) {
        mix(static_cast<unsigned char>(v.kind));
        // The length keeps neighbouring values apart: "ab", "c" and "a", "bc" have the same bytes
        // but different lengths. It goes in as eight bytes, lowest first, whatever the size of
        // size_t; the cast to 64 bits is what allows shifts up to 56.
        for (int shift = 0; shift < 64; shift += 8)
            mix(static_cast<unsigned char>(static_cast<std::uint64_t>(v.data.size()) >> shift));
        for (const char c : v.data)
            mix(static_cast<unsigned char>(c));
    }
    return h;
}

// Meant for messages and not for reading back: texts are not escaped, and a null shows as the word
// null. Two columns A and B holding 1 and null give "A=1, B=null".
std::string keyText(const std::vector<std::string>& columns,
                    const std::vector<RecordedValue>& values) {
    std::string text;
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (i > 0)
            text += ", ";
        const auto& v = values[i];
        text += columns[i] + "=" +
                (v.isNull() ? std::string("null")
                 : v.kind == RecordedValue::Kind::Bytes
                     ? "0x" +
                           [&] {
                               std::string h;
                               for (const char c : v.data)
                                   h += hex(static_cast<unsigned char>(c), 2);
                               return h;
                           }()
                     : v.data);
    }
    return text;
}

// Takes three bytes as one 24-bit number and writes it as four digits of six bits. "Man" is
// 0x4D616E, whose digits 19, 22, 5 and 46 give "TWFu".
std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap for an input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += kBase64[(n >> 6) & 63];
        out += kBase64[n & 63];
    }
    // One or two bytes are left over. The absent ones count as zero bits and "=" fills the group:
    // "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64[n >> 18];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Strict on purpose of the format: whole groups of four, no blanks or line breaks, padding only at
// the very end. An empty text gives no bytes.
std::string fromBase64(std::string_view text) {
    if (text.size() % 4 != 0)
        throw UndoRecordError("not base64: its length is not a multiple of 4");
    const auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int d[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            // "=" counts as padding just in the last two places of the last group; elsewhere
            // digit() gives -1 for it and the text is refused.
            if (c == '=' && last && j >= 2) {
                d[j] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun, a further digit is an error, so "TQ=A" is refused.
            d[j] = padding > 0 ? -1 : digit(c);
            if (d[j] < 0)
                throw UndoRecordError("not base64: a character outside its alphabet");
        }
        const std::uint32_t n = (d[0] << 18) | (d[1] << 12) | (d[2] << 6) | d[3];
        out += static_cast<char>(n >> 16);
        // Each "=" takes one byte off the group: "TWE=" gives the two bytes of "Ma", and "TQ=="
        // just "M".
        if (padding < 2)
            out += static_cast<char>((n >> 8) & 255);
        if (padding < 1)
            out += static_cast<char>(n & 255);
    }
    return out;
}

// Takes and returns the raw running state, so a text fed in pieces gives the same result as in one
// go. The reader relies on this when it feeds a line and its line feed separately.
std::uint32_t crc32Update(std::uint32_t c, std::string_view bytes) {
    // Built on the first call and shared afterwards. Entry i is the effect of the byte i on the
    // state, worked out bit by bit from the lowest, with the CRC-32 polynomial in its reflected
    // form.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t v = i;
            for (int k = 0; k < 8; ++k)
                v = v & 1 ? 0xEDB88320u ^ (v >> 1) : v >> 1;
            t[i] = v;
        }
        return t;
    }();
    for (const char b : bytes)
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
    return c;
}

// The whole run for a text held complete. No bytes at all give 0, as the start value and the final
// inversion cancel out.
std::uint32_t crc32(std::string_view bytes) {
    return crc32Final(crc32Update(kCrc32Start, bytes));
}

} // namespace engine

#pragma once

#include "platform/Failure.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// What a committed conversion changed, kept so that it can be put back: the record's content and
// its text form.
//
// The text is UTF-8, one item a line, fields separated by tabs, so that it outlives any program
// version and can be read with a text editor: a header naming the database, then for each table
// its key and columns, a line for every row the conversion removed (every column) and for every
// row it changed (its key, a digest of the row as the conversion left it, and the old value of
// each changed column), and last a line with the count of lines before it and their CRC-32, so
// that a record cut short or damaged is never taken for a whole one. A value is "~" for null,
// "t" and the text (backslash, tab, CR and LF escaped as \\ \t \r \n), or "b" and the bytes in
// base64 (BLOBs without a character set, text of character set NONE or OCTETS).
//
// A long value that rows repeat (a picture on every till's button) is kept once: a line
// "value", its number and the value, written before the first row that has it, and "=" and the
// number in the rows. Records since then say version 2 on their first line; version 1 records
// (without such lines) are read as ever.
namespace engine {

struct RecordedValue {
    enum class Kind { Null, Text, Bytes };
    Kind kind = Kind::Null;
    std::string data; // Text: UTF-8; Bytes: the stored bytes

    static RecordedValue text(std::string utf8) { return {Kind::Text, std::move(utf8)}; }
    static RecordedValue bytes(std::string raw) { return {Kind::Bytes, std::move(raw)}; }
    bool isNull() const { return kind == Kind::Null; }
    bool operator==(const RecordedValue&) const = default;
};

// How a column's values are read, kept and written back.
enum class ColumnKind {
    Value,     // anything the database reads from and writes as text: numbers, dates, text
    Bytes,     // CHAR or VARCHAR without a character set (NONE, OCTETS): the stored bytes
    TextBlob,  // a BLOB of text with a character set
    BytesBlob, // any other BLOB: the stored bytes
};

struct RecordedColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Value;
    bool operator==(const RecordedColumn&) const = default;
};

struct RemovedRow {
    std::vector<RecordedValue> values; // one per column of the table, in its order
    bool operator==(const RemovedRow&) const = default;
};

struct ChangedRow {
    std::vector<RecordedValue> key;
    std::uint64_t digest = 0; // of the whole row as the conversion left it (rowDigest)
    std::vector<std::pair<std::string, RecordedValue>> before; // column, old value
    bool operator==(const ChangedRow&) const = default;
};

struct RecordedTable {
    std::string name;
    std::vector<std::string> key;        // the primary key's columns
    std::vector<RecordedColumn> columns; // every stored column, in the table's order
    std::vector<RemovedRow> removed;
    std::vector<ChangedRow> changed;
    bool operator==(const RecordedTable&) const = default;
};

struct UndoRecord {
    std::string database; // the entry name, or the location
    std::string location; // where the conversion connected
    std::string created;  // the database's creation time, as the engine keeps it: its identity
    std::string written;  // when the record was written, UTC
    std::vector<RecordedTable> tables;
    bool operator==(const UndoRecord&) const = default;
};

// A record that cannot be read: damaged, cut short, or not a record at all.
class UndoRecordError : public platform::Failure {
public:
    using platform::Failure::Failure;
};

// Writes a record's text piece by piece as its parts come, so that a record of many rows with
// pictures never has to be held whole: the header, then each table followed by its rows, then
// finish() for the closing line.
class RecordWriter {
public:
    using Sink = std::function<void(std::string_view text)>;
    explicit RecordWriter(Sink sink);

    void header(const UndoRecord& record);  // its names and times, not its tables
    void table(const RecordedTable& table); // its name, key and columns, not its rows
    void removed(const RemovedRow& row);
    void changed(const ChangedRow& row);
    void finish();

    // Of the lines before the closing one, as the closing line says.
    std::uint32_t checksum() const;
    std::uint64_t bytes() const { return fBytes; }

private:
    void line(const std::vector<std::string>& parts);

    Sink fSink;
    std::uint32_t fCrc;
    std::uint64_t fLines = 0;
    std::uint64_t fBytes = 0;
    std::string fLine;
    // Long values written so far, by their length and two digests, and their numbers.
    std::map<std::tuple<std::size_t, std::uint64_t, std::uint32_t>, std::uint64_t> fShared;
    std::string valueField(const RecordedValue& value);
};

// Reads a record's text line by line. With keepRows false it only checks every line (for a
// record just written, which need not be held whole). Throws UndoRecordError naming the line.
class RecordReader {
public:
    explicit RecordReader(bool keepRows = true);
    // One line, without its line feed.
    void line(std::string_view text);
    // Throws when the closing line has not come: a record cut short.
    UndoRecord finish();
    std::uint32_t checksum() const;

private:
    void bodyLine(std::string_view text);
    void closingLine(std::string_view text);

    bool fKeepRows;
    UndoRecord fRecord;
    RecordedTable* fTable = nullptr;
    std::uint32_t fCrc;
    std::uint64_t fLines = 0;
    bool fEnded = false;
    int fVersion = 1;
    std::vector<RecordedValue> fShared; // the "value" lines' values (their count only, unkept)
    std::uint64_t fSharedCount = 0;
    RecordedValue value(std::string_view field, int line) const;
};

std::string recordText(const UndoRecord& record);
// Throws UndoRecordError naming the line.
UndoRecord parseRecord(std::string_view text);

// The digest of a row's values (FNV-1a, 64 bits, over each value's kind, length and bytes).
std::uint64_t rowDigest(const std::vector<RecordedValue>& values);

// A row's key as a person reads it: "GLYPH_ID=12".
std::string keyText(const std::vector<std::string>& columns,
                    const std::vector<RecordedValue>& values);

// The pieces of the text form, for tests of their edge cases.
std::string base64(std::string_view bytes);
// Throws UndoRecordError when the text is not base64.
std::string fromBase64(std::string_view text);
std::uint32_t crc32(std::string_view bytes);
// The running form: start from kCrc32Start, feed every piece, then crc32Final.
inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;
std::uint32_t crc32Update(std::uint32_t state, std::string_view bytes);
inline std::uint32_t crc32Final(std::uint32_t state) {
    return state ^ 0xFFFFFFFFu;
}

} // namespace engine

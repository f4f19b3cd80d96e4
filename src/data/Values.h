#pragma once

// Internal to the database layer: the values of a row and their text, as plain functions of
// the bytes in the client's message layout. Nothing here calls the client library.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace data::detail {

// The value of type T at p in a message, where it need not be aligned for T.
template <typename T>
T load(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// One column of a result, as the client describes it.
struct Column {
    std::u16string name; // the column's alias: what the statement calls it
    unsigned type = 0;   // SQL type without the nullable bit
    int subType = 0;
    unsigned length = 0;
    int scale = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// A text column (CHAR, VARCHAR) or a BLOB: read as text, converted to numbers from its text.
bool isTextual(const Column& column);
// A column without a character set (NONE, OCTETS): its bytes are the stored ones.
bool withoutCharSet(const Column& column);

// The bytes of a CHAR (at its full width) or VARCHAR value.
std::string_view textBytes(const Column& column, const unsigned char* value);
// Text bytes as text: decoded with the ANSI code page for a column without a character set
// (keeping what does not decode), else as UTF-8; a multi-byte CHAR(n) keeps its n characters.
std::u16string decodeText(const Column& column, std::string_view bytes,
                          const std::string& codePage);
// A value that is not null, as text by the reading rules of data::Field; not for BLOBs.
std::u16string valueText(const Column& column, const unsigned char* value,
                         const std::string& codePage);
// A value of a column that is not textual as a whole number; 0 for null (value null).
std::int64_t valueInteger(const Column& column, const unsigned char* value);
// A text as a whole number: an optional sign and decimal digits, nothing else; throws naming
// the column otherwise.
std::int64_t textInteger(const std::string& text, const std::u16string& columnName);

// A buffered row keeps what each value holds: packValues appends the row (in message layout)
// to out; unpackValues writes a packed row back into message layout.
void packValues(const std::vector<Column>& columns, const unsigned char* row,
                std::vector<unsigned char>& out);
void unpackValues(const std::vector<Column>& columns, const unsigned char* packed,
                  unsigned char* row);

} // namespace data::detail

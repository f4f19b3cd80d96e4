/*
 * Checks how column values are decoded to text and integers, how text is read as an integer, and
 * how a row is packed and restored. The helpers build a one-value message with a matching column
 * description, so each case controls the exact bytes. The packing test lays out a whole row by
 * hand and reads the unpacked copy with the same decoding functions.
 */
#include "data/Values.h"
#include "suite/Exceptions.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h> // SQL type codes and the date, time and timestamp layouts

#include <cstring>
#include <limits>
#include <optional>

// Values are decoded from their bytes in the message layout, without a server.
namespace {

using data::detail::Column;

constexpr unsigned kNone = 0, kUtf8 = 4;

// A message of one value: the value at offset 0, its null flag after it.
struct Message {
    Column column;
    std::vector<unsigned char> bytes;
    // Points into bytes, so it holds only while the message lives and bytes is not resized.
    const unsigned char* value() const { return bytes.data(); }
};

template <typename T>
Message message(unsigned type, T value, int scale = 0) {
    Message m;
    m.column.name = u"F";
    m.column.type = type;
    m.column.length = sizeof(T);
    m.column.scale = scale;
    m.column.nullOffset = sizeof(T);
    // Two bytes more than the value for the null flag. They start as zero, which means not null.
    m.bytes.resize(sizeof(T) + 2);
    std::memcpy(m.bytes.data(), &value, sizeof(T));
    return m;
}

// The length is the column's size in bytes, not characters. The given bytes must fit in it, since
// they are copied without a check.
Message text(unsigned type, const std::string& bytes, unsigned length, unsigned charSet) {
    Message m;
    m.column.name = u"F";
    m.column.type = type;
    m.column.length = length;
    m.column.charSet = charSet;
    // A VARCHAR starts with a two-byte length, so its text begins at 2; a CHAR has none and begins
    // at 0.
    const unsigned start = type == SQL_VARYING ? 2 : 0;
    m.column.nullOffset = start + length;
    // Filling with blanks gives a CHAR the padding it has in a real message.
    m.bytes.assign(start + length + 2, ' ');
    if (type == SQL_VARYING) {
        const auto size = static_cast<std::uint16_t>(bytes.size());
        std::memcpy(m.bytes.data(), &size, 2);
    }
    std::memcpy(m.bytes.data() + start, bytes.data(), bytes.size());
    return m;
}

// Counts ten-thousandths of a second since midnight: 07:08:09 is 25689 seconds, hence 256890000.
ISC_TIME timeOf(unsigned h, unsigned m, unsigned s, unsigned tenThousandths = 0) {
    return ((h * 60 + m) * 60 + s) * 10000 + tenThousandths;
}

// A negative scale counts decimals and a positive one appends zeros: 1250 at -2 is 12.50, 5 at 2
// is 500. Integers round half away from zero, so 12.50 gives 13, -12.50 gives -13 and 12.49 gives
// 12. Dates count days from 1858-11-17, and a time shows its four-digit fraction when that is not
// zero.
TEST(Values, DecodeAsTextAndIntegerByTheReadingRules) {
    const struct {
        Message m;
        std::u16string text;
        std::optional<std::int64_t> integer; // none: a textual column
    } cases[] = {
        {message<std::int32_t>(SQL_LONG, 1250, -2), u"12.50", 13},
        {message<std::int32_t>(SQL_LONG, -1250, -2), u"-12.50", -13},
        {message<std::int32_t>(SQL_LONG, 1249, -2), u"12.49", 12},
        {message<std::int16_t>(SQL_SHORT, 5, -1), u"0.5", 1},
        {message<std::int16_t>(SQL_SHORT, -7), u"-7", -7},
        {message<std::int64_t>(SQL_INT64, 5, 2), u"500", 500},
        {message<std::int64_t>(SQL_INT64, std::numeric_limits<std::int64_t>::min(), -2),
         u"-92233720368547758.08", -92233720368547758},
        {message<double>(SQL_DOUBLE, 2.5), u"2.5", 3},
        {message<double>(SQL_DOUBLE, -2.5), u"-2.5", -3},
        {message<ISC_DATE>(SQL_TYPE_DATE, 60369), u"2024-02-29", std::nullopt},
        {message<ISC_DATE>(SQL_TYPE_DATE, 0), u"1858-11-17", std::nullopt},
        {message<ISC_DATE>(SQL_TYPE_DATE, -678575), u"0001-01-01", std::nullopt},
        {message<ISC_DATE>(SQL_TYPE_DATE, 2973483), u"9999-12-31", std::nullopt},
        {message<ISC_TIME>(SQL_TYPE_TIME, timeOf(7, 8, 9)), u"07:08:09", std::nullopt},
        {message<ISC_TIME>(SQL_TYPE_TIME, timeOf(23, 59, 59, 9999)), u"23:59:59.9999",
         std::nullopt},
        {message<ISC_TIMESTAMP>(SQL_TIMESTAMP, ISC_TIMESTAMP{60369, timeOf(13, 45, 6, 5000)}),
         u"2024-02-29 13:45:06.5000", std::nullopt},
        {message<unsigned char>(SQL_BOOLEAN, 1), u"True", 1},
        {message<unsigned char>(SQL_BOOLEAN, 0), u"False", 0},
        {text(SQL_VARYING,
              "Stra\xC3\x9F"
              "e",
              40, kUtf8),
         u"Stra\u00dfe", std::nullopt},
        // A UTF8 CHAR(3) arrives padded to 12 bytes and keeps its 3 characters.
        {text(SQL_TEXT, "\xC3\xA9", 12, kUtf8), u"\u00e9  ", std::nullopt},
        // Bytes without a character set, in the ANSI code page.
        {text(SQL_VARYING, "K\xE9", 20, kNone), u"K\u00e9", std::nullopt},
        {text(SQL_TEXT, "\x81", 2, kNone), u"\u0081 ", std::nullopt}, // as Windows maps it
    };
    for (const auto& c : cases) {
        const std::string label =
            std::to_string(c.m.column.type) + " " + std::string(c.text.begin(), c.text.end());
        // The code page passed here matters for columns without a character set; the UTF8 cases
        // are decoded by their own.
        EXPECT_EQ(data::detail::valueText(c.m.column, c.m.value(), "WIN1252"), c.text) << label;
        if (c.integer) {
            EXPECT_EQ(data::detail::valueInteger(c.m.column, c.m.value()), *c.integer) << label;
        }
    }
    // Null numbers read as 0; a date is no number.
    const Message date = message<ISC_DATE>(SQL_TYPE_DATE, 1);
    // A null value is passed as a null pointer. It wins over the type: the same date column throws
    // once it has a value.
    EXPECT_EQ(data::detail::valueInteger(date.column, nullptr), 0);
    EXPECT_THROW(data::detail::valueInteger(date.column, date.value()), suite::Error);
    // Scale 1 asks for ten times the largest 64-bit number, which must be refused instead of
    // wrapping round.
    const Message big =
        message<std::int64_t>(SQL_INT64, std::numeric_limits<std::int64_t>::max(), 1);
    EXPECT_THROW(data::detail::valueInteger(big.column, big.value()), suite::Error);
}

TEST(Values, TextConvertsToAnIntegerOnlyFromASignAndDigits) {
    for (const auto& [input, value] : std::vector<std::pair<std::string, std::int64_t>>{
             {"123", 123}, {"+12", 12}, {"-0", 0}, {"-9223372036854775808", INT64_MIN}})
        EXPECT_EQ(data::detail::textInteger(input, u"F"), value) << input;
    // The whole text must be a number, so blanks and decimals are refused. The last input is one
    // above the 64-bit maximum.
    for (const std::string input : {"", "-", "+", " 1", "1 ", "12a", "1.0", "9223372036854775808"})
        EXPECT_THROW(data::detail::textInteger(input, u"F"), suite::Error) << input;
    try {
        data::detail::textInteger("x", u"BUTTON");
    } catch (const suite::Error& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value (field BUTTON)");
    }
}

TEST(Values, APackedRowHoldsWhatItsValuesHoldAndUnpacksToTheSameValues) {
    // VARCHAR(100), CHAR(10) with trailing blanks, a null INTEGER, a BIGINT.
    std::vector<Column> columns(4);
    // The last two numbers of each column are the offsets of its value and of its null flag. For V
    // the flag follows the two length bytes and 100 bytes of text, at 102.
    columns[0] = {u"V", SQL_VARYING, 0, 100, 0, kUtf8, 0, 102};
    columns[1] = {u"C", SQL_TEXT, 0, 10, 0, kNone, 104, 114};
    columns[2] = {u"I", SQL_LONG, 0, 4, 0, 0, 116, 120};
    columns[3] = {u"B", SQL_INT64, 0, 8, 0, 0, 128, 136};
    // The filler differs from both zero and a blank, so bytes outside the values cannot pass for
    // either.
    std::vector<unsigned char> row(138, 0xEE);
    const std::uint16_t length = 3;
    std::memcpy(row.data(), &length, 2);
    std::memcpy(row.data() + 2, "abc", 3);
    std::memcpy(row.data() + 104, "x  y      ", 10);
    // A negative flag marks a null.
    const std::int16_t null = -1, notNull = 0;
    std::memcpy(row.data() + 102, &notNull, 2);
    std::memcpy(row.data() + 114, &notNull, 2);
    std::memcpy(row.data() + 120, &null, 2);
    std::memcpy(row.data() + 136, &notNull, 2);
    const std::int64_t number = -42;
    std::memcpy(row.data() + 128, &number, 8);

    std::vector<unsigned char> packed;
    data::detail::packValues(columns, row.data(), packed);
    // Flags, 2 + 3 bytes of text, 2 + 4 of the CHAR without its blanks, 8 of the number.
    EXPECT_EQ(packed.size(), 4u + 5u + 6u + 8u);

    // Starts zeroed, so the null flag read below must have been written by the unpacking.
    std::vector<unsigned char> back(row.size(), 0);
    data::detail::unpackValues(columns, packed.data(), back.data());
    EXPECT_EQ(data::detail::valueText(columns[0], back.data(), "WIN1252"), u"abc");
    // The trailing blanks dropped in packing are back, restored to the column's ten bytes.
    EXPECT_EQ(data::detail::valueText(columns[1], back.data() + 104, "WIN1252"), u"x  y      ");
    std::int16_t flag = 0;
    std::memcpy(&flag, back.data() + 120, 2);
    EXPECT_NE(flag, 0);
    EXPECT_EQ(data::detail::valueInteger(columns[3], back.data() + 128), -42);
}

} // namespace

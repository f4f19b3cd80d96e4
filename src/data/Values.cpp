/*
 * Turns the raw bytes of a row's values into text or whole numbers, and packs whole rows into a
 * shorter form for buffering and back again. valueText and valueInteger switch on the column's SQL
 * type, load the value from its bytes and pass it to a formatting or scaling helper, while
 * character data goes through textBytes and decodeText. The functions keep no state between calls:
 * the Column describes how to read the bytes, so a wrong type, length or offset means a wrong
 * read. packValues and unpackValues mirror each other and must be given the same columns in the
 * same order.
 */
#include "data/Values.h"

#include "platform/AnsiCodePage.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"

#include <firebird/Interface.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace data::detail {
namespace {

constexpr unsigned kNone = 0;
constexpr unsigned kOctets = 1;

// The widest encoding of one character, used to turn a column's byte length into its character
// count. Just the low byte of charSet takes part, as in withoutCharSet.
unsigned bytesPerChar(unsigned charSet) {
    switch (charSet & 0xFF) {
    case 4: // UTF8
        return 4;
    case 3: // UNICODE_FSS
        return 3;
    default:
        return 1;
    }
}

// Builds the decimal text from the digits, without floating point, so no digit is lost. With scale
// -2, the value -5 gives the digits "5", padded to "005", then "0.05", and the sign goes on last:
// "-0.05".
std::string scaledText(std::int64_t value, int scale) {
    if (scale >= 0) {
        std::string text = std::to_string(value);
        // Zero stays "0" at a positive scale instead of becoming a row of zeros.
        if (value != 0)
            text.append(static_cast<size_t>(scale), '0');
        return text;
    }
    const bool negative = value < 0;
    // Digits of the magnitude, computed unsigned so the smallest value has one too.
    std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(value) : std::uint64_t(value);
    std::string digits = std::to_string(magnitude);
    const size_t decimals = static_cast<size_t>(-scale);
    // Leaves at least one digit in front of the decimal point.
    if (digits.size() <= decimals)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, 1, '.');
    return negative ? "-" + digits : digits;
}

std::int64_t scaledInteger(std::int64_t value, int scale, const std::u16string& name) {
    if (scale == 0)
        return value;
    if (scale > 0) {
        std::int64_t result = value;
        for (int i = 0; i < scale; ++i) {
            // Tested before multiplying, because signed overflow is undefined behaviour.
            if (result > std::numeric_limits<std::int64_t>::max() / 10 ||
                result < std::numeric_limits<std::int64_t>::min() / 10)
                throw suite::Error("The value of field " + platform::toUtf8(name) +
                                   " is too large for an integer");
            result *= 10;
        }
        return result;
    }
    std::int64_t divisor = 1;
    // 10^18 is the largest power of ten that fits in 64 signed bits, so the loop stops there.
    for (int i = 0; i < -scale && i < 18; ++i)
        divisor *= 10;
    if (-scale > 18)
        return 0;
    // Division truncates toward zero and the remainder takes the value's sign. For -250 at scale
    // -2 the quotient is -2 and the remainder -50; twice 50 reaches the divisor 100, so the result
    // is -3.
    std::int64_t quotient = value / divisor;
    std::int64_t remainder = value % divisor;
    // Half away from zero.
    if (remainder >= 0 ? remainder * 2 >= divisor : -remainder * 2 >= divisor)
        quotient += value < 0 ? -1 : 1;
    return quotient;
}

std::string doubleText(double value) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // and it ignores the locale.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::string two(unsigned v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// A date is a count of days since 17 November 1858 (day 0); the proleptic Gregorian calendar
// throughout, as the server counts.
std::string dateText(ISC_DATE date) {
    // Days since 1 March of year 0, then years of 400, 100, 4 and 1 as the calendar repeats.
    const std::int64_t days = static_cast<std::int64_t>(date) + 678881;
    // Rounds down for days before the first era too, so dayOfEra stays within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. Day 0 has dayOfEra 94493 in era 4, which
    // gives yearOfEra 258, dayOfYear 261 and monthFromMarch 8: 17 November 1858.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const auto month =
        static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // The computed year starts in March, so January and February belong to the next calendar year.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::string text = std::to_string(year);
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    return text + "-" + two(month) + "-" + two(day);
}

// A time is a count of ten-thousandths of a second since midnight.
std::string timeText(ISC_TIME time) {
    const unsigned seconds = time / 10000;
    const unsigned fraction = time % 10000;
    std::string text = two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        // The leading zeros carry the place value: a fraction of 500 is written ".0500", not
        // ".500".
        digits.insert(0, 4 - digits.size(), '0');
        text += "." + digits;
    }
    return text;
}

// Strict decimal: an optional sign and digits, nothing else.
bool parseInteger(const std::string& text, std::int64_t& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end || (*begin == '-' && begin + 1 == end))
        return false;
    auto [ptr, ec] = std::from_chars(begin, end, out);
    // Digits followed by other characters stop short of end, and a number beyond 64 bits sets ec;
    // both are refused.
    return ec == std::errc() && ptr == end;
}

} // namespace

bool isTextual(const Column& c) {
    return c.type == SQL_TEXT || c.type == SQL_VARYING || c.type == SQL_BLOB;
}

bool withoutCharSet(const Column& c) {
    return (c.charSet & 0xFF) == kNone || (c.charSet & 0xFF) == kOctets;
}

// The view points into the row's own bytes, so it is valid only while that buffer is unchanged. A
// VARCHAR begins with a two-byte length.
std::string_view textBytes(const Column& c, const unsigned char* p) {
    if (c.type == SQL_VARYING)
        return std::string_view(reinterpret_cast<const char*>(p + 2), load<std::uint16_t>(p));
    return std::string_view(reinterpret_cast<const char*>(p), c.length);
}

std::u16string decodeText(const Column& c, std::string_view bytes, const std::string& codePage) {
    if (withoutCharSet(c))
        return platform::decodeKeepingBytes(bytes, codePage);
    std::u16string text = platform::fromUtf8(bytes);
    // A multi-byte CHAR(n) arrives padded to its byte size: keep its n characters.
    const unsigned bpc = bytesPerChar(c.charSet);
    // A UTF8 CHAR(5) has length 20, so "abc" comes with 17 blanks; 20 / 4 keeps five characters,
    // "abc" and two blanks. A surrogate pair counts as one character and is never split. A VARCHAR
    // carries its real length and needs no cut.
    if (c.type == SQL_TEXT && bpc > 1) {
        size_t chars = c.length / bpc, i = 0;
        for (size_t k = 0; k < chars && i < text.size(); ++k)
            i += (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        text.resize(i);
    }
    return text;
}

// p must not be null: the caller tests the null flag first. BLOB columns end in the default branch
// and throw.
std::u16string valueText(const Column& c, const unsigned char* p, const std::string& codePage) {
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
        return decodeText(c, textBytes(c, p), codePage);
    case SQL_SHORT:
        return platform::fromUtf8(scaledText(load<std::int16_t>(p), c.scale));
    case SQL_LONG:
        return platform::fromUtf8(scaledText(load<std::int32_t>(p), c.scale));
    case SQL_INT64:
        return platform::fromUtf8(scaledText(load<std::int64_t>(p), c.scale));
    case SQL_FLOAT:
        return platform::fromUtf8(doubleText(load<float>(p)));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return platform::fromUtf8(doubleText(load<double>(p)));
    case SQL_TYPE_DATE:
        return platform::fromUtf8(dateText(load<ISC_DATE>(p)));
    case SQL_TYPE_TIME:
        return platform::fromUtf8(timeText(load<ISC_TIME>(p)));
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(p);
        return platform::fromUtf8(dateText(ts.timestamp_date) + " " + timeText(ts.timestamp_time));
    }
    case SQL_BOOLEAN:
        return *p ? u"True" : u"False";
    case SQL_NULL:
        return {};
    default:
        throw suite::Error("Field " + platform::toUtf8(c.name) + " has a type (" +
                           std::to_string(c.type) + ") that cannot be read");
    }
}

std::int64_t valueInteger(const Column& c, const unsigned char* p) {
    if (!p)
        return 0;
    switch (c.type) {
    case SQL_SHORT:
        return scaledInteger(load<std::int16_t>(p), c.scale, c.name);
    case SQL_LONG:
        return scaledInteger(load<std::int32_t>(p), c.scale, c.name);
    case SQL_INT64:
        return scaledInteger(load<std::int64_t>(p), c.scale, c.name);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double d = c.type == SQL_FLOAT ? load<float>(p) : load<double>(p);
        // The limits lie just inside the 64-bit range and are tested first, since llround has no
        // defined result beyond it. llround takes halves away from zero, as scaledInteger does.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            throw suite::Error("The value of field " + platform::toUtf8(c.name) +
                               " is too large for an integer");
        return std::llround(d);
    }
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_NULL:
        return 0;
    // Text, date and time columns end here; text is converted by textInteger instead.
    default:
        throw suite::Error("Field " + platform::toUtf8(c.name) + " cannot be read as an integer");
    }
}

std::int64_t textInteger(const std::string& text, const std::u16string& columnName) {
    std::int64_t value = 0;
    if (!parseInteger(text, value))
        throw suite::Error("'" + text + "' is not a valid integer value (field " +
                           platform::toUtf8(columnName) + ")");
    return value;
}

// A buffered row keeps what each value holds: a flag byte (0 null, 1 value), then a text's
// length and bytes (a CHAR without its trailing blanks, which unpacking puts back), or the
// value at its fixed size.
void packValues(const std::vector<detail::Column>& columns, const unsigned char* row,
                std::vector<unsigned char>& out) {
    for (const detail::Column& c : columns) {
        const bool null = load<std::int16_t>(row + c.nullOffset) != 0;
        out.push_back(null ? 0 : 1);
        if (null)
            continue;
        const unsigned char* p = row + c.offset;
        std::uint16_t length = 0;
        // Stores just the bytes in use, not the rest of the column's width.
        if (c.type == SQL_VARYING) {
            length = load<std::uint16_t>(p);
            p += 2;
        } else if (c.type == SQL_TEXT) {
            length = static_cast<std::uint16_t>(c.length);
            // A CHAR(5) holding "ab" takes five bytes: the flag, two for the length and two for
            // the text. An all-blank value is stored with length 0.
            while (length > 0 && p[length - 1] == ' ')
                --length;
        } else {
            out.insert(out.end(), p, p + c.length);
            continue;
        }
        const auto* size = reinterpret_cast<const unsigned char*>(&length);
        out.insert(out.end(), size, size + sizeof length);
        out.insert(out.end(), p, p + length);
    }
}

// Reads packed without a size to check against, so it must point at the start of a row written by
// packValues, and row must have room for the full message layout.
void unpackValues(const std::vector<detail::Column>& columns, const unsigned char* packed,
                  unsigned char* row) {
    for (const detail::Column& c : columns) {
        const std::int16_t nullFlag = *packed++ ? 0 : -1;
        std::memcpy(row + c.nullOffset, &nullFlag, sizeof nullFlag);
        // The value bytes of a null column keep whatever row held before, so readers must test the
        // null flag first.
        if (nullFlag)
            continue;
        unsigned char* p = row + c.offset;
        if (c.type != SQL_VARYING && c.type != SQL_TEXT) {
            std::memcpy(p, packed, c.length);
            packed += c.length;
            continue;
        }
        const auto length = load<std::uint16_t>(packed);
        packed += sizeof length;
        if (c.type == SQL_VARYING) {
            std::memcpy(p, &length, sizeof length);
            p += 2;
        }
        std::memcpy(p, packed, length);
        packed += length;
        // Restores the blanks packValues dropped, since textBytes reads a CHAR at its full width.
        if (c.type == SQL_TEXT)
            std::memset(p + length, ' ', c.length - length);
    }
}

} // namespace data::detail

/*
 * Table-driven checks of the text helpers in uUtils: padding with lpad and rpad, writing integers
 * with its, and reading them with sti. Each table row becomes a test of its own, except for its,
 * which loops over a local array. Since sti reports failure only by returning the caller's
 * fallback, readable and unreadable texts have separate suites with different fallbacks.
 */
#include "suite/uUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using uUtils::its;
using uUtils::lpad;
using uUtils::rpad;
using uUtils::sti;

// One row serves both functions, with the same input and one expected result for each side. The
// results differ only where padding is added.
struct PadCase {
    std::u16string text;
    int32_t width;
    char16_t pad;
    // Decides what happens to text longer than width: false returns it whole, true keeps the first
    // width units, for lpad as well as rpad.
    bool truncate;
    std::u16string left;  // lpad
    std::u16string right; // rpad
};

// Short printable names for the table rows (they become part of the test names).
std::string shown(const std::u16string& text) {
    std::string out = "\"";
    // Works on code units, so an emoji shows as two question marks. The range check keeps the cast
    // to char within printable ASCII.
    for (char16_t c : text)
        out += (c >= 0x20 && c < 0x7F && c != u'"') ? static_cast<char>(c) : '?';
    return out + "\"";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PadCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const PadCase& c, std::ostream* os) {
    *os << shown(c.text) << " width " << c.width << (c.truncate ? " cut" : "");
}

class Pad : public ::testing::TestWithParam<PadCase> {};

TEST_P(Pad, BothSides) {
    const PadCase& c = GetParam();
    EXPECT_EQ(lpad(c.text, c.width, c.pad, c.truncate), c.left);
    EXPECT_EQ(rpad(c.text, c.width, c.pad, c.truncate), c.right);
}

// Padding fills width minus length: "SKU" at width 10 gets seven spaces. A width of zero or less
// adds nothing, and with truncation it leaves an empty string: "abc" at -5 gives "abc" uncut and
// "" cut. Text exactly as long as the width comes back unchanged either way.
INSTANTIATE_TEST_SUITE_P(
    Table, Pad,
    ::testing::Values(
        PadCase{u"7", 2, u'0', false, u"07", u"70"},
        PadCase{u"2018", 4, u'0', false, u"2018", u"2018"},
        PadCase{u"12345", 4, u'0', false, u"12345", u"12345"},
        PadCase{u"12345", 4, u'0', true, u"1234", u"1234"},
        PadCase{u"SKU", 10, u' ', false, u"       SKU", u"SKU       "},
        PadCase{u"abcdef", 3, u' ', true, u"abc", u"abc"},
        PadCase{u"", 3, u'0', false, u"000", u"000"}, PadCase{u"", 3, u'0', true, u"000", u"000"},
        PadCase{u"abc", 0, u'0', false, u"abc", u"abc"},
        PadCase{u"abc", -5, u'0', false, u"abc", u"abc"}, PadCase{u"abc", 0, u'0', true, u"", u""},
        PadCase{u"abc", -5, u'0', true, u"", u""}, PadCase{u"abc", 3, u'*', true, u"abc", u"abc"},
        // Lengths count UTF-16 code units: an emoji is two of them.
        PadCase{u"\U0001F600", 3, u'.', false, u".\U0001F600", u"\U0001F600."},
        PadCase{u"\u00e9t\u00e9", 5, u'\u00b7', false, u"\u00b7\u00b7\u00e9t\u00e9",
                u"\u00e9t\u00e9\u00b7\u00b7"}));

// The smallest value is the delicate one: its magnitude, 9223372036854775808, does not fit in
// int64_t, so negating it before writing the digits would overflow. The row after it has the
// largest magnitude that can still be negated.
TEST(Its, WritesPlainDecimal) {
    const struct {
        int64_t value;
        std::u16string text;
    } cases[] = {
        {0, u"0"},
        {7, u"7"},
        {-42, u"-42"},
        {1000000, u"1000000"},
        {std::numeric_limits<int64_t>::max(), u"9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), u"-9223372036854775808"},
        {std::numeric_limits<int64_t>::min() + 1, u"-9223372036854775807"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(its(c.value), c.text) << c.value;
}

struct StiCase {
    std::u16string text;
    int64_t expected;
};

void PrintTo(const StiCase& c, std::ostream* os) {
    *os << shown(c.text);
}

class StiReads : public ::testing::TestWithParam<StiCase> {};

TEST_P(StiReads, Value) {
    const StiCase& c = GetParam();
    // A fallback no case produces, so that a hit cannot pass as a fallback.
    EXPECT_EQ(sti(c.text, 987654321), c.expected);
}

// Accepted are leading spaces, one optional sign, then decimal digits or hex digits after $, x or
// 0x in either case. Hex is read as a 64-bit pattern, so sixteen F digits give -1, and a minus
// sign then negates the result: -$10 is -16, while -$8000000000000000 wraps back to the minimum.
// Leading zeros do not count towards the length limit.
INSTANTIATE_TEST_SUITE_P(
    Table, StiReads,
    ::testing::Values(StiCase{u"101", 101}, StiCase{u"  42", 42}, StiCase{u"+12", 12},
                      StiCase{u"-0", 0}, StiCase{u"0", 0}, StiCase{u"007", 7}, StiCase{u"$1F", 31},
                      StiCase{u"0x1f", 31}, StiCase{u"X1F", 31}, StiCase{u"x1f", 31},
                      StiCase{u"0X1F", 31}, StiCase{u"-$10", -16}, StiCase{u"+$ff", 255},
                      StiCase{u"  -17", -17},
                      StiCase{u"9223372036854775807", std::numeric_limits<int64_t>::max()},
                      StiCase{u"-9223372036854775808", std::numeric_limits<int64_t>::min()},
                      StiCase{u"000000000000000000000000000123", 123},
                      StiCase{u"$FFFFFFFFFFFFFFFF", -1},
                      StiCase{u"$7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
                      StiCase{u"$8000000000000000", std::numeric_limits<int64_t>::min()},
                      StiCase{u"-$8000000000000000", std::numeric_limits<int64_t>::min()},
                      StiCase{u"$0000000000000000000000FF", 255}));

// A type of its own lets the PrintTo below apply to these rows. The constructor is not explicit,
// so the table can list bare literals; the pointer must not be null.
struct BadNumber {
    BadNumber(const char16_t* t) : text(t) {}
    std::u16string text;
};

void PrintTo(const BadNumber& c, std::ostream* os) {
    *os << shown(c.text);
}

class StiFails : public ::testing::TestWithParam<BadNumber> {};

// Two different fallbacks show that the argument itself comes back, not a fixed value or the part
// of the number read before the error.
TEST_P(StiFails, GivesFallback) {
    EXPECT_EQ(sti(GetParam().text, -77), -77);
    EXPECT_EQ(sti(GetParam().text, 0), 0);
}

// Spaces may only lead, so "42 " and "- 5" fail, and a tab is not taken as a space. Digits must be
// ASCII, which rules out U+0665. Out-of-range numbers fail instead of wrapping: one past either
// int64_t limit, 12345678901234567890, which would still fit in 64 unsigned bits, and hex with
// seventeen significant digits.
INSTANTIATE_TEST_SUITE_P(Table, StiFails,
                         ::testing::ValuesIn(std::vector<BadNumber>{u"",
                                                                    u"   ",
                                                                    u"-",
                                                                    u"+",
                                                                    u"$",
                                                                    u"0x",
                                                                    u"x",
                                                                    u"-$",
                                                                    u"42 ",
                                                                    u"4 2",
                                                                    u"1.5",
                                                                    u"--5",
                                                                    u"+-5",
                                                                    u"- 5",
                                                                    u"\t5",
                                                                    u"5a",
                                                                    u"$1G",
                                                                    u"0x-1",
                                                                    u"\u0665",
                                                                    u"9223372036854775808",
                                                                    u"-9223372036854775809",
                                                                    u"12345678901234567890",
                                                                    u"99999999999999999999",
                                                                    u"-12345678901234567890",
                                                                    u"$10000000000000000",
                                                                    u"$FFFFFFFFFFFFFFFFF"}));

} // namespace

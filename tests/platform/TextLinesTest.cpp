// A long text held as its lines: what goes in comes out, whatever its characters, and a report's
// padded columns take far less than their UTF-16 size.
#include "platform/TextLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

using platform::TextLines;

namespace {

std::vector<std::u16string> all(const TextLines& t) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < t.lineCount(); ++i) {
        out.push_back(t.line(i));
        EXPECT_EQ(t.lineLength(i), out.back().size()) << i;
    }
    return out;
}

TEST(TextLines, SplitsAtEveryKindOfLineBreak) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"", {u""}},
        {u"a", {u"a"}},
        {u"a\r\nb", {u"a", u"b"}},
        {u"a\rb\nc", {u"a", u"b", u"c"}},
        {u"a\r\n", {u"a", u""}},
        {u"\r\n\r\n", {u"", u"", u""}},
        {u"a\n\rb", {u"a", u"", u"b"}}, // LF then CR: two breaks
        {u"a\r\r\nb", {u"a", u"", u"b"}},
    };
    for (const Case& c : cases) {
        const TextLines t = TextLines::split(c.text);
        EXPECT_EQ(all(t), c.lines) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(TextLines, EveryLineComesBackAsItWent) {
    const std::u16string blanks100(100, u' ');
    const std::vector<std::u16string> lines{
        u"",
        u" ",
        u"  ",
        u"a b  c   d",
        std::u16string(31, u' ') + u"x",
        std::u16string(32, u' ') + u"x" + std::u16string(33, u' '),
        u"COLA" + blanks100 + u"ZERO" + blanks100,
        u"Stra\u00dfe caf\u00e9 \u00ff\u00a0",        // Latin-1, one byte a unit
        u"tab\there",                                 // a control character: kept as UTF-16
        u"\u6f22\u5b57  \U0001F600  \u0100",          // beyond Latin-1, a surrogate pair
        std::u16string(1, u'\x1f') + u"  " + u"\x01", // bytes that would read as blank runs
        std::u16string(u"nul\0inside", 10),
    };
    TextLines t;
    for (const auto& l : lines)
        t.append(l);
    EXPECT_EQ(all(t), lines);
    std::size_t longest = 0;
    for (const auto& l : lines)
        longest = std::max(longest, l.size());
    EXPECT_EQ(t.longestLine(), longest);

    // lineInto reuses what it is given, longer or shorter.
    std::u16string into = u"something much longer than the line before";
    t.lineInto(3, into);
    EXPECT_EQ(into, lines[3]);
    t.lineInto(6, into);
    EXPECT_EQ(into, lines[6]);
}

TEST(TextLines, LinesLongerThanABlockAndManyBlocks) {
    TextLines t;
    const std::u16string huge(3u << 20, u'h');    // wider than a block
    std::u16string wideHuge(1u << 20, u'\u6f22'); // two bytes a unit
    t.append(u"before");
    t.append(huge);
    t.append(wideHuge);
    for (int i = 0; i < 200000; ++i) // lines over several blocks
        t.append(u"row " + std::u16string(std::size_t(i % 50), u'-') + u" end");
    t.append(u"after");
    ASSERT_EQ(t.lineCount(), 200004u);
    EXPECT_EQ(t.line(0), u"before");
    EXPECT_EQ(t.line(1), huge);
    EXPECT_EQ(t.line(2), wideHuge);
    EXPECT_EQ(t.line(3 + 12345), u"row " + std::u16string(12345 % 50, u'-') + u" end");
    EXPECT_EQ(t.line(t.lineCount() - 1), u"after");
    EXPECT_EQ(t.longestLine(), huge.size());
}

TEST(TextLines, MovedNotCopied) {
    TextLines a;
    a.append(u"one");
    a.append(u"two");
    TextLines b = std::move(a);
    EXPECT_EQ(all(b), (std::vector<std::u16string>{u"one", u"two"}));
    static_assert(!std::is_copy_constructible_v<TextLines>);
    static_assert(std::is_nothrow_move_constructible_v<TextLines>);
}

TEST(TextLines, APaddedReportTakesAboutAThirdOfItsUtf16Size) {
    // Rows shaped as the duplicate description report's: columns padded with blanks.
    TextLines t;
    std::size_t utf16 = 0;
    for (int i = 0; i < 100000; ++i) {
        std::u16string row = u"COFFEE CREMA                  Coffee Crema large cup, fresh     ";
        row += u"   " + std::u16string(u"4") + std::u16string(6, u'0') + u"  ";
        row += u"Hot Drinks                    ";
        t.append(row);
        utf16 += (row.size() + 2) * sizeof(char16_t); // with its CR LF
    }
    EXPECT_LT(t.bytesHeld(), utf16 / 2);
}

} // namespace

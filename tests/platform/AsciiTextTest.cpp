#include "platform/AsciiText.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace {

struct SameCase {
    const char* what;
    std::u16string a, b;
    bool same;
};

TEST(AsciiText, SameTextIgnoresOnlyTheCaseOfAToZ) {
    const SameCase cases[] = {
        {"equal", u"Shop1", u"Shop1", true},
        {"case differs", u"readcommitted", u"ReadCommitted", true},
        {"both empty", u"", u"", true},
        {"lengths differ", u"Shop", u"Shop1", false},
        {"letters differ", u"Shop1", u"Shop2", false},
        // The characters next to the letter ranges are not letters: '@'/'`' and '['/'{'.
        {"@ is not a capital `", u"@", u"`", false},
        {"[ is not a capital {", u"[", u"{", false},
        // Beyond ASCII nothing is folded, whatever the locale would do.
        {"accented letters keep their case", u"\u00e9", u"\u00c9", false},
        {"dotless i is not i", u"\u0131", u"I", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::sameTextAscii(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(platform::sameTextAscii(c.b, c.a), c.same) << c.what << " (swapped)";
    }
}

TEST(AsciiText, UpperAndPrefix) {
    EXPECT_EQ(platform::upperAscii(u"shop_1 \u00e9z"), u"SHOP_1 \u00e9Z");
    EXPECT_EQ(platform::upperAscii(u'{'), u'{');
    EXPECT_TRUE(platform::startsWithAscii(u"DWORD:0000001f", u"dword:"));
    EXPECT_TRUE(platform::startsWithAscii(u"hex(7):00", u"HEX"));
    EXPECT_FALSE(platform::startsWithAscii(u"he", u"hex"));
    EXPECT_FALSE(platform::startsWithAscii(u"dword 1", u"dword:"));
    EXPECT_TRUE(platform::isAsciiLetter(u'z'));
    EXPECT_FALSE(platform::isAsciiLetter(u'\u00e9'));
}

// Only the blanks at the ends go; those inside stay, and so does every other character.
TEST(AsciiText, TrimmedDropsTheBlanksAtBothEnds) {
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"", u""},
        {u" \t ", u""},
        {u"a", u"a"},
        {u"\t Read Committed  ", u"Read Committed"},
        {u"x\r\n", u"x\r\n"},
        {u"\u00a0x\u3000", u"\u00a0x\u3000"}, // no-break and ideographic spaces are no blanks
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(platform::trimmed(text), expected);
    EXPECT_EQ(platform::trimmed(u"\r\n select 1 \n", u" \t\r\n"), u"select 1");
}

} // namespace

/*
 * Checks the conversion between UTF-8 and UTF-16, for valid text and for malformed input.
 */
#include "platform/TextConv.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConv, RoundTripsAcrossAllEncodedLengths) {
    // The characters take 1, 2, 3, 4 and 1 bytes in UTF-8; U+1F600 is a surrogate pair in UTF-16.
    const std::u16string text = u"A\u00e9\u20ac\U0001F600z";
    const std::string utf8 = platform::toUtf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(platform::fromUtf8(utf8), text);
}

TEST(TextConv, IllFormedInputBecomesReplacementCharacters) {
    EXPECT_EQ(platform::fromUtf8("a\xFF"
                                 "b"),
              u"a\uFFFDb");
    EXPECT_EQ(platform::fromUtf8("a\xC3"), u"a\uFFFD");       // cut short at the end
    // A whole bad sequence yields one U+FFFD, not one per byte.
    EXPECT_EQ(platform::fromUtf8("\xC0\x80"), u"\uFFFD");     // overlong form of U+0000
    EXPECT_EQ(platform::fromUtf8("\xED\xA0\x80"), u"\uFFFD"); // encoded surrogate
    EXPECT_EQ(platform::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace

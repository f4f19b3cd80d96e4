#include "platform/AnsiCodePage.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32

TEST(AnsiCodePage, IsTheSystemsCodePage) {
    EXPECT_EQ(platform::ansiCodePageName(), "CP" + std::to_string(GetACP()));
    EXPECT_EQ(platform::toAnsi(u""), "");
    EXPECT_EQ(platform::toAnsi(u"Plain ASCII 123"), "Plain ASCII 123");
    if (GetACP() != 1252)
        GTEST_SKIP() << "the remaining cases are for code page 1252";
    // Western European letters and the euro sign have bytes of their own; a character the code
    // page cannot show becomes its default character.
    EXPECT_EQ(platform::toAnsi(u"Cr\u00e8me \u20ac"), "Cr\xE8me \x80");
    EXPECT_EQ(platform::toAnsi(u"\u4e2d|\u0416|"), "?|?|");
    // No look-alike letter: "a" with a macron is not "a".
    EXPECT_EQ(platform::toAnsi(u"\u0101"), "?");
}

#else

// LC_ALL set for one scope.
struct ScopedLocaleEnv : testsupport::ScopedEnv {
    explicit ScopedLocaleEnv(const char* value) : ScopedEnv("LC_ALL", std::string(value)) {}
};

TEST(AnsiCodePage, FollowsTheUsersLocale) {
    {
        ScopedLocaleEnv env("C.UTF-8");
        EXPECT_EQ(platform::ansiCodePageName(), "UTF-8");
        EXPECT_EQ(platform::toAnsi(u"Cr\u00e8me \u20ac"), "Cr\xC3\xA8me \xE2\x82\xAC");
    }
    {
        // ASCII's own substitute is the control character SUB; the program writes "?".
        ScopedLocaleEnv env("C");
        EXPECT_EQ(platform::toCodePage(u"A", platform::ansiCodePageName()), "A");
        EXPECT_EQ(platform::toAnsi(u"Cr\u00e8me"), "Cr?me");
        EXPECT_EQ(platform::toAnsi(u"\U0001F600|\u20ac"), "?|?");
    }
    {
        // A locale the system does not have counts as the C locale.
        ScopedLocaleEnv env("xx_NOWHERE.ISO-8859-99");
        EXPECT_EQ(platform::toAnsi(u"abc"), "abc");
    }
}

TEST(AnsiCodePage, EncodingsWriteAQuestionMarkForWhatTheyCannotShow) {
    const struct {
        const char* codePage;
        std::u16string text;
        std::string expected;
    } cases[] = {
        {"ISO-8859-1", u"Cr\u00e8me", "Cr\xE8me"},
        {"ISO-8859-1", u"5 \u20ac", "5 ?"},
        {"windows-1252", u"5 \u20ac", "5 \x80"},
        {"windows-1252", u"\u0416", "?"},    // Cyrillic
        {"windows-1251", u"\u0416", "\xC6"}, // the same letter in a Cyrillic code page
        {"US-ASCII", u"\U0001F600!", "?!"},  // one character, two code units, one stand-in
        {"US-ASCII", u"line\r\nend", "line\r\nend"},
        {"UTF-8", std::u16string(1, char16_t(0xD800)) + u"x", "?x"}, // unpaired surrogate
        {"Shift_JIS", u"\u00e8", "?"},                               // a multi-byte code page
        {"UTF-8", u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::toCodePage(c.text, c.codePage), c.expected) << c.codePage;
}

TEST(AnsiCodePage, UnknownEncodingIsAnError) {
    EXPECT_THROW(platform::toCodePage(u"a", "no-such-encoding-xyz"), std::runtime_error);
}

#endif

// Bytes of a column without a character set: decoded for display and comparison, and encoded
// back to the very same bytes.
TEST(AnsiCodePage, BytesDecodeForReadingAndEncodeBackUnchanged) {
    constexpr char16_t kept = 0xDC00;
    const struct {
        const char* codePage;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"WIN1252", "", u""},
        {"WIN1252", "K\xE9", u"K\u00e9"},
        {"WIN1252", "K\xE8", u"K\u00e8"},
        {"WIN1252", "CAF\xC8 \x80", u"CAF\u00c8 \u20ac"},
        {"windows-1252", "caf\xE9", u"caf\u00e9"},
        {"WIN1251", "\xC6", u"\u0416"},
        // Not text of the code page: the bytes are kept, the rest still reads.
        {"UTF-8", "K\xE9!", u"K" + std::u16string(1, char16_t(kept + 0xE9)) + u"!"},
        {"UTF-8", "\xC3\xA9", u"\u00e9"},
        // Half a character of a two-byte code page.
        {"CP932", "A\x82", u"A" + std::u16string(1, char16_t(kept + 0x82))},
    };
    for (const auto& c : cases) {
        const std::u16string text = platform::decodeKeepingBytes(c.bytes, c.codePage);
        EXPECT_EQ(text, c.text) << c.codePage << " " << c.bytes;
        EXPECT_EQ(platform::encodeKeepingBytes(text, c.codePage), c.bytes) << c.codePage;
    }
    // Every single byte of the default code page comes back as itself.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(
            platform::encodeKeepingBytes(platform::decodeKeepingBytes(byte, "WIN1252"), "WIN1252"),
            byte)
            << b;
    }
    // Text from elsewhere is written in the code page.
    EXPECT_EQ(platform::encodeKeepingBytes(u"Cr\u00e8me", "WIN1252"), "Cr\xE8me");
    EXPECT_TRUE(platform::isKnownCodePage("WIN1252"));
    EXPECT_FALSE(platform::isKnownCodePage("WIN99999"));
    EXPECT_THROW(platform::decodeKeepingBytes("\xE9", "no-such-encoding-xyz"), std::runtime_error);
}

} // namespace

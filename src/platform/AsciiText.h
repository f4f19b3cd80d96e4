#pragma once

#include <string>
#include <string_view>

// ASCII text rules, the same whatever the user's locale. Letter case of the letters A to Z only:
// names of settings, parameters, fields and databases compare this way; every other character
// is itself. Blanks: spaces and tabs.
namespace platform {

constexpr bool isAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

constexpr char16_t upperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// A hexadecimal digit's value (0-9, a-f, A-F); -1 for any other character.
constexpr int hexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The text with its letters a to z made capitals.
std::u16string upperAscii(std::u16string text);

// Equal when they differ at most in the case of the letters A to Z.
bool sameTextAscii(std::u16string_view a, std::u16string_view b);

// Whether the text begins with the prefix, letters A to Z compared without regard to case.
bool startsWithAscii(std::u16string_view text, std::u16string_view prefix);

// Spaces and tabs: what separates the words of a line in settings and files.
inline constexpr std::u16string_view kBlanks = u" \t";

// The text without any of the characters of `ends` at its start and end.
std::u16string_view trimmed(std::u16string_view text, std::u16string_view ends = kBlanks);

} // namespace platform

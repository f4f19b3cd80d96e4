/*
 * Compares and trims text by fixed ASCII rules, without asking the locale.
 */
#include "platform/AsciiText.h"

#include <algorithm>

namespace platform {

std::u16string upperAscii(std::u16string text) {
    for (char16_t& c : text)
        c = upperAscii(c);
    return text;
}

bool sameTextAscii(std::u16string_view a, std::u16string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto x, auto y) {
               return upperAscii(x) == upperAscii(y);
           });
}

bool startsWithAscii(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && sameTextAscii(text.substr(0, prefix.size()), prefix);
}

std::u16string_view trimmed(std::u16string_view text, std::u16string_view ends) {
    const std::size_t start = text.find_first_not_of(ends);
    // Empty text or nothing but end characters; past this point the search from the end must find
    // something.
    if (start == std::u16string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(ends) - start + 1);
}

} // namespace platform

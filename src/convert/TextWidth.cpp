/*
 * Measures and cuts UTF-8 text by terminal columns. Both string functions walk the text from the
 * front: decode gives a code point and its byte length, characterWidth turns the code point into
 * 0, 1 or 2 columns, and the byte length moves the walk on. The widths come from two constant
 * tables searched by bisection, and nothing is kept between calls.
 */
#include "convert/TextWidth.h"

#include <algorithm>
#include <iterator>

namespace convert {

namespace {

// Both ends belong to the range, so a single character has first equal to last.
struct Range {
    char32_t first, last;
};

// Marks that join the character before them, and characters that take no room.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian Wide (W) and Fullwidth (F) characters, in order.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x3029},
    {0x302E, 0x303E},   {0x3041, 0x3096},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F251}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0},
    {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The bisection needs ranges in ascending order without overlap; an entry put in the wrong place
// can hide others.
template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
    const Range* end = std::end(ranges);
    // Finds the first range that starts after c, so only the one before it can hold c. For 0x0301
    // in kZeroWidth that is 0x0300 to 0x036F, a hit; 0x0400 lands on the same range but lies past
    // its end.
    const Range* at = std::upper_bound(
        std::begin(ranges), end, c, [](char32_t value, const Range& r) { return value < r.first; });
    // When c is below the first range there is no range before it to read.
    return at != std::begin(ranges) && c <= (at - 1)->last;
}

// The character that begins at text[i], and how many bytes it takes; a byte that begins none
// stands for itself.
char32_t decode(std::string_view text, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    const std::size_t need = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
    // A stray continuation byte, or a sequence the text ends in the middle of, is taken as one
    // byte. Its value is below 0x0300, where both tables begin, so it counts one column.
    if (need == 0 || i + need > text.size()) {
        length = 1;
        return lead;
    }
    // The shift keeps the lead byte's payload bits: E4 B8 AD needs 3, the mask is 0x0F, and 0x4
    // grows to 0x138 and then 0x4E2D, a wide character.
    char32_t c = need == 1 ? lead : lead & (0x7F >> need);
    for (std::size_t k = 1; k < need; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            // Only the lead byte is used up, so the byte that broke the sequence is decoded afresh
            // as a possible start.
            length = 1;
            return lead;
        }
        c = (c << 6) | (byte(k) & 0x3F);
    }
    length = need;
    return c;
}

} // namespace

int characterWidth(char32_t c) {
    if (c == 0)
        return 0;
    if (inRanges(kZeroWidth, c))
        return 0;
    return inRanges(kWide, c) ? 2 : 1;
}

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    // decode sets length to at least 1 before the step uses it, so the loop always ends.
    for (std::size_t i = 0, length = 0; i < text.size(); i += length)
        width += static_cast<std::size_t>(characterWidth(decode(text, i, length)));
    return width;
}

std::string cutToWidth(std::string_view text, std::size_t width) {
    std::size_t used = 0;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        const auto w = static_cast<std::size_t>(characterWidth(decode(text, i, length)));
        // Tested before adding: two wide characters cut to 3 columns leave one, 2 columns wide. A
        // combining mark adds 0 and so stays with the last character that fitted.
        if (used + w > width)
            return std::string(text.substr(0, i));
        used += w;
    }
    return std::string(text);
}

} // namespace convert

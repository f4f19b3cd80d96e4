#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How many terminal columns text takes: East Asian wide and fullwidth characters take two,
// combining marks and zero-width characters none, every other printable character one.
namespace convert {

// The columns of one character (its code point).
int characterWidth(char32_t c);

// The columns of a UTF-8 text; a byte that begins no character counts as one column.
std::size_t displayWidth(std::string_view utf8);

// The text cut to at most width columns, never inside a character (nor half of a wide one).
std::string cutToWidth(std::string_view utf8, std::size_t width);

} // namespace convert

#pragma once

#include <cstddef>
#include <string_view>

namespace data {

// What begins at a position of a statement text, as far as finding parameters and statement
// ends needs to know.
enum class SqlSpanKind {
    Code,    // anything else: one character
    Quoted,  // 'text' or "identifier" (a doubled quote stands for itself), or q'<d>...<d>'
    Comment, // -- to the end of the line, or /* ... */
};

struct SqlSpan {
    SqlSpanKind kind;
    std::size_t end; // one past the span's last character; an unclosed span runs to the end
};

// A character of an unquoted name (letters A to Z, digits, "_" and "$").
bool isSqlNameChar(char16_t c);

// The span that begins at position at (less than text.size()). Nothing inside a quoted text or a
// comment is a parameter, a terminator or another quote.
SqlSpan sqlSpanAt(std::u16string_view text, std::size_t at);

} // namespace data

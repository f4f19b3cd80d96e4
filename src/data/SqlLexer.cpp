/*
 * Tells what begins at one position of a statement text and where it ends, keeping no state
 * between calls. Callers walk a text by jumping from one span's end to the next; each end lies
 * past its start, so such a loop always advances.
 */
#include "data/SqlLexer.h"

#include "platform/AsciiText.h"

#include <algorithm>

namespace data {
namespace {

// The closing delimiter of a q'...' literal: brackets close with their partner.
char16_t closingDelimiter(char16_t open) {
    switch (open) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'<':
        return u'>';
    default:
        return open;
    }
}

// A doubled quote is stepped over as a pair: in 'it''s' the quotes at 3 and 4 are skipped, the one
// at 6 closes, and the result is 7.
std::size_t quotedEnd(std::u16string_view text, std::size_t at) {
    const char16_t quote = text[at];
    std::size_t j = at + 1;
    while (j < text.size()) {
        if (text[j] == quote) {
            if (j + 1 < text.size() && text[j + 1] == quote) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return text.size();
}

// The character before must not belong to a name, or the last letter of a name such as seq would
// open a literal.
bool startsDelimitedLiteral(std::u16string_view text, std::size_t at) {
    return (text[at] == u'q' || text[at] == u'Q') && at + 2 < text.size() &&
           text[at + 1] == u'\'' && (at == 0 || !isSqlNameChar(text[at - 1]));
}

// Closing takes the delimiter and a quote together, so q'{it's}' ends at 9, not at the inner
// quote. The minimum covers an unclosed literal, where j + 2 would pass the end.
std::size_t delimitedLiteralEnd(std::u16string_view text, std::size_t at) {
    const char16_t close = closingDelimiter(text[at + 2]);
    std::size_t j = at + 3;
    while (j + 1 < text.size() && !(text[j] == close && text[j + 1] == u'\''))
        ++j;
    return std::min(j + 2, text.size());
}

std::size_t endOrSize(std::size_t pos, std::size_t size) {
    return pos == std::u16string_view::npos ? size : pos;
}

} // namespace

bool isSqlNameChar(char16_t c) {
    return platform::isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

SqlSpan sqlSpanAt(std::u16string_view text, std::size_t at) {
    const std::size_t n = text.size();
    const char16_t c = text[at];
    if (c == u'\'' || c == u'"')
        return {SqlSpanKind::Quoted, quotedEnd(text, at)};
    if (startsDelimitedLiteral(text, at))
        return {SqlSpanKind::Quoted, delimitedLiteralEnd(text, at)};
    if (c == u'-' && at + 1 < n && text[at + 1] == u'-')
        return {SqlSpanKind::Comment, endOrSize(text.find(u'\n', at), n)};
    if (c == u'/' && at + 1 < n && text[at + 1] == u'*') {
        const std::size_t close = text.find(u"*/", at + 2);
        return {SqlSpanKind::Comment, close == std::u16string_view::npos ? n : close + 2};
    }
    return {SqlSpanKind::Code, at + 1};
}

} // namespace data

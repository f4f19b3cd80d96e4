/*
 * Computes where a caret goes in a text read through LineSource, and from the same positions finds
 * words, cuts out selected text and picks the first line to show. It keeps no caret state: the
 * caller passes the position, goal column and page size each time. moveCaret clamps the incoming
 * position before a helper indexes the line with it. The source must have at least one line, which
 * ReportLines ensures for an empty report.
 */
#include "dialogs/layout/TextCaret.h"

#include <algorithm>
#include <utility>

namespace dialogs {

namespace {

bool isHighSurrogate(char16_t c) {
    return c >= 0xd800 && c < 0xdc00;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xdc00 && c < 0xe000;
}

// The caret's moves within a line and across its ends; p is a clamped place on line l, last the
// last line's index.

// A surrogate pair is one step.
TextPos nextChar(TextPos p, std::u16string_view l, TextIndex last) {
    const auto size = TextIndex(l.size());
    // The bound on the following column keeps a high surrogate that ends its line from pushing the
    // caret past the end.
    if (p.column < size)
        p.column += (isHighSurrogate(l[std::size_t(p.column)]) && p.column + 1 < size) ? 2 : 1;
    else if (p.line < last)
        p = {p.line + 1, 0};
    return p;
}

TextPos previousChar(const LineSource& text, TextPos p) {
    // clampPos completes the step over a surrogate pair: from column 2, just after a pair, column
    // 1 is its second half, so the result is column 0.
    if (p.column > 0)
        return clampPos(text, {p.line, p.column - 1});
    if (p.line > 0)
        return {p.line - 1, text.lineLength(p.line - 1)};
    return p;
}

// Past the rest of the word (or run of punctuation) and the blanks after it.
TextPos nextWord(const LineSource& text, TextPos p, std::u16string_view l, TextIndex last) {
    const auto size = TextIndex(l.size());
    // At a line's end the step goes only to the start of the next line, even if that line begins
    // with blanks.
    if (p.column == size)
        return p.line < last ? TextPos{p.line + 1, 0} : p;
    auto kind = [&](TextIndex c) { return text.kindOf(l[std::size_t(c)]); };
    // In "foo, bar" a step from column 0 stops at the comma, column 3, and the next one at column
    // 5. From a blank only the second loop moves.
    const CharKind k = kind(p.column);
    while (p.column < size && k != CharKind::Space && kind(p.column) == k)
        ++p.column;
    while (p.column < size && kind(p.column) == CharKind::Space)
        ++p.column;
    return p;
}

// Back over blanks, then to the start of the word (or run of punctuation) before them.
TextPos previousWord(const LineSource& text, TextPos p, std::u16string_view l) {
    if (p.column == 0)
        return p.line > 0 ? TextPos{p.line - 1, text.lineLength(p.line - 1)} : p;
    auto kind = [&](TextIndex c) { return text.kindOf(l[std::size_t(c)]); };
    while (p.column > 0 && kind(p.column - 1) == CharKind::Space)
        --p.column;
    // Blanks reaching back to the line's start end the step there, and the read of column - 1
    // below needs a column above 0.
    if (p.column == 0)
        return p;
    const CharKind k = kind(p.column - 1);
    while (p.column > 0 && kind(p.column - 1) == k)
        --p.column;
    return p;
}

} // namespace

CharKind charKind(char16_t c) {
    // Tested first, so that 0x85 and 0xa0 are not taken for Latin-1 signs further down.
    if (c == u' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
        c == 0x3000)
        return CharKind::Space;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
        c == u'_')
        return CharKind::Word;
    if (c < 0x80)
        return CharKind::Other;
    // Latin-1's signs and punctuation, apart from its letters and superscript digits.
    if (c <= 0xbf)
        return (c == 0xaa || c == 0xb2 || c == 0xb3 || c == 0xb5 || c == 0xb9 || c == 0xba ||
                (c >= 0xbc && c <= 0xbe))
                   ? CharKind::Word
                   : CharKind::Other;
    if (c == 0xd7 || c == 0xf7 || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205e))
        return CharKind::Other;
    // Surrogate halves land here too, so both units of a pair have the same kind and a run does
    // not end between them.
    return CharKind::Word;
}

TextPos clampPos(const LineSource& text, TextPos p) {
    // The upper bound is -1 for a source without lines, which std::clamp does not allow. The line
    // must be clamped before it is read.
    p.line = std::clamp<TextIndex>(p.line, 0, text.lineCount() - 1);
    std::u16string scratch;
    const std::u16string_view l = text.line(p.line, scratch);
    const auto size = TextIndex(l.size());
    // The column may equal the length: that is the caret's place after the last unit.
    p.column = std::clamp<TextIndex>(p.column, 0, size);
    if (p.column > 0 && p.column < size && isLowSurrogate(l[std::size_t(p.column)]) &&
        isHighSurrogate(l[std::size_t(p.column - 1)]))
        --p.column;
    return p;
}

TextPos textEnd(const LineSource& text) {
    return {text.lineCount() - 1, text.lineLength(text.lineCount() - 1)};
}

std::u16string textBetween(const LineSource& text, TextPos a, TextPos b,
                           std::u16string_view lineBreak) {
    // With a line feed as lineBreak, the lines "abc", "de", "fgh" from {0, 1} to {2, 2} give "bc",
    // "de" and "fg" joined by line feeds.
    a = clampPos(text, a);
    b = clampPos(text, b);
    if (b < a)
        std::swap(a, b);
    // Reused for each line, so a view into it must be copied out before the next call to line().
    std::u16string scratch;
    if (a.line == b.line)
        return std::u16string(text.line(a.line, scratch)
                                  .substr(std::size_t(a.column), std::size_t(b.column - a.column)));
    std::u16string out(text.line(a.line, scratch).substr(std::size_t(a.column)));
    for (TextIndex i = a.line + 1; i < b.line; ++i) {
        out += lineBreak;
        out += text.line(i, scratch);
    }
    out += lineBreak;
    out += text.line(b.line, scratch).substr(0, std::size_t(b.column));
    return out;
}

bool isVerticalMove(CaretMove m) {
    // These are the moves for which moveCaret reads goalColumn.
    return m == CaretMove::NextLine || m == CaretMove::PreviousLine || m == CaretMove::NextPage ||
           m == CaretMove::PreviousPage;
}

TextPos moveCaret(const LineSource& text, TextPos from, CaretMove move, TextIndex goalColumn,
                  TextIndex page) {
    TextPos p = clampPos(text, from);
    const TextIndex last = text.lineCount() - 1;
    std::u16string scratch;
    // The view may point into scratch, so scratch must stay untouched until the switch is done;
    // clampPos uses a buffer of its own.
    const std::u16string_view l = text.line(p.line, scratch);
    switch (move) {
    case CaretMove::NextChar:
        return nextChar(p, l, last);
    case CaretMove::PreviousChar:
        return previousChar(text, p);
    case CaretMove::NextWord:
        return nextWord(text, p, l, last);
    case CaretMove::PreviousWord:
        return previousWord(text, p, l);
    case CaretMove::LineStart:
        return {p.line, 0};
    case CaretMove::LineEnd:
        return {p.line, TextIndex(l.size())};
    case CaretMove::NextLine:
        // On the last line the caret stays on that line but still goes to goalColumn, or to the
        // line's end if that is shorter.
        return clampPos(text, {p.line + 1, goalColumn});
    case CaretMove::PreviousLine:
        return clampPos(text, {p.line - 1, goalColumn});
    case CaretMove::NextPage:
        // A page of zero or fewer lines still moves by one line.
        return clampPos(text, {p.line + std::max<TextIndex>(1, page), goalColumn});
    case CaretMove::PreviousPage:
        return clampPos(text, {p.line - std::max<TextIndex>(1, page), goalColumn});
    case CaretMove::DocumentStart:
        return {0, 0};
    case CaretMove::DocumentEnd:
        return textEnd(text);
    }
    return p;
}

TextRange wordAt(const LineSource& text, TextPos at) {
    const TextPos p = clampPos(text, at);
    std::u16string scratch;
    const std::u16string_view l = text.line(p.line, scratch);
    // Grows both ways from the place, so a caret just behind a word finds it: column 3 in "foo
    // bar" gives 0 to 3. With no word unit on either side, both ends stay equal.
    TextIndex from = p.column, to = p.column;
    auto isWord = [&](TextIndex c) { return text.kindOf(l[std::size_t(c)]) == CharKind::Word; };
    while (from > 0 && isWord(from - 1))
        --from;
    while (to < TextIndex(l.size()) && isWord(to))
        ++to;
    return {{p.line, from}, {p.line, to}};
}

ReportLines::ReportLines() {
    fLines.append(u"");
}

ReportLines::ReportLines(platform::TextLines lines) : fLines(std::move(lines)) {
    // Checks the member, since the parameter has already been moved from.
    if (fLines.empty())
        fLines.append(u"");
}

std::u16string_view ReportLines::line(TextIndex i, std::u16string& scratch) const {
    // The returned view is good only while the caller's scratch lives unchanged.
    fLines.lineInto(std::size_t(i), scratch);
    return scratch;
}

TextIndex firstLineShowing(TextIndex first, TextIndex caretLine, TextIndex page) {
    page = std::max<TextIndex>(1, page);
    if (caretLine < first)
        return caretLine;
    if (caretLine >= first + page)
        return caretLine - page + 1;
    return first;
}

} // namespace dialogs

#include "dialogs/ReportText.h"

#include <algorithm>

namespace dialogs {

namespace {

constexpr char16_t kCr = u'\r', kLf = u'\n';
constexpr qsizetype kSpareLines = 4096;

// What a word step treats alike: a run of one kind is skipped as a whole.
enum class CharKind { Space, Word, Other };

CharKind kindOf(QChar c) {
    if (c.isSpace())
        return CharKind::Space;
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark() || c.isSurrogate())
        return CharKind::Word;
    return CharKind::Other;
}

// Where each line of a text starts; CR LF, a lone CR and a lone LF each end a line.
std::vector<qsizetype> lineStarts(QStringView text) {
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        if (c != kCr && c != kLf)
            continue;
        if (c == kCr && i + 1 < n && data[i + 1] == kLf)
            ++i;
        starts.push_back(i + 1);
    }
    return starts;
}

// The line of a text that begins at starts[i], without its break.
QStringView lineOf(QStringView text, const std::vector<qsizetype>& starts, qsizetype i) {
    const qsizetype start = starts[std::size_t(i)];
    if (std::size_t(i) + 1 == starts.size())
        return text.mid(start);
    // A CR is always a break, so an LF with a CR before it is one CR LF break.
    const qsizetype next = starts[std::size_t(i) + 1];
    const bool crlf =
        text[next - 1] == QChar(kLf) && next - 2 >= start && text[next - 2] == QChar(kCr);
    return text.mid(start, next - start - (crlf ? 2 : 1));
}

} // namespace

ReportText::ReportText() : fStarts{0} {}

ReportText::ReportText(QString text) : fText(std::move(text)), fStarts(lineStarts(fText)) {
    fStarts.shrink_to_fit();
    for (qsizetype i = 0; i < lineCount(); ++i)
        fLongest = std::max(fLongest, originalLine(i).size());
}

qsizetype ReportText::lineCount() const {
    return qsizetype(edited() ? fLines.size() : fStarts.size());
}

QStringView ReportText::originalLine(qsizetype i) const {
    return lineOf(fText, fStarts, i);
}

QStringView ReportText::line(qsizetype i) const {
    if (!edited())
        return originalLine(i);
    const qsizetype ref = fLines[std::size_t(i)];
    return ref >= 0 ? originalLine(ref) : QStringView(fOwned[std::size_t(~ref)]);
}

qsizetype ReportText::longestLine() const {
    return edited() ? fLengths.rbegin()->first : fLongest;
}

void ReportText::countLength(qsizetype length, qsizetype change) {
    const auto it = fLengths.try_emplace(length, 0).first;
    it->second += change;
    if (it->second == 0)
        fLengths.erase(it);
}

qsizetype ReportText::ownLine(QString text) {
    if (fFreeOwned.empty()) {
        fOwned.push_back(std::move(text));
        return ~qsizetype(fOwned.size() - 1);
    }
    const qsizetype slot = fFreeOwned.back();
    fFreeOwned.pop_back();
    fOwned[std::size_t(slot)] = std::move(text);
    return ~slot;
}

void ReportText::replaceLines(qsizetype first, qsizetype count, const std::vector<QString>& lines) {
    if (!edited()) {
        // Room for some inserted lines, so the first ones do not move all the records.
        const qsizetype n = qsizetype(fStarts.size());
        fLines.reserve(std::size_t(n + kSpareLines));
        for (qsizetype i = 0; i < n; ++i) {
            fLines.push_back(i);
            countLength(originalLine(i).size(), 1);
        }
    }
    const auto from = fLines.begin() + first, to = from + count;
    for (auto it = from; it != to; ++it) {
        countLength(lineLength(qsizetype(it - fLines.begin())), -1);
        if (*it < 0) {
            fOwned[std::size_t(~*it)] = QString();
            fFreeOwned.push_back(~*it);
        }
    }
    std::vector<qsizetype> refs;
    refs.reserve(lines.size());
    for (const QString& l : lines) {
        countLength(l.size(), 1);
        refs.push_back(ownLine(l));
    }
    // Overwrite what both have, then insert or erase the difference: one move of the tail.
    const std::size_t common = std::min(std::size_t(count), refs.size());
    std::copy_n(refs.begin(), common, from);
    if (refs.size() > common)
        fLines.insert(from + qsizetype(common), refs.begin() + qsizetype(common), refs.end());
    else
        fLines.erase(from + qsizetype(common), to);
}

TextPos ReportText::insert(TextPos at, QStringView text) {
    at = clamp(at);
    const QStringView target = line(at.line);
    const std::vector<qsizetype> starts = lineStarts(text);
    std::vector<QString> lines;
    lines.reserve(starts.size());
    for (qsizetype i = 0; i < qsizetype(starts.size()); ++i)
        lines.push_back(lineOf(text, starts, i).toString());
    const qsizetype endColumn = lines.back().size() + (lines.size() == 1 ? at.column : 0);
    lines.front().prepend(target.left(at.column));
    lines.back().append(target.mid(at.column));
    replaceLines(at.line, 1, lines);
    return {at.line + qsizetype(lines.size()) - 1, endColumn};
}

TextPos ReportText::remove(TextPos a, TextPos b) {
    a = clamp(a);
    b = clamp(b);
    if (b < a)
        std::swap(a, b);
    if (a == b)
        return a;
    QString joinedEnds = line(a.line).left(a.column).toString();
    joinedEnds.append(line(b.line).mid(b.column));
    replaceLines(a.line, b.line - a.line + 1, {joinedEnds});
    return a;
}

TextPos ReportText::clamp(TextPos p) const {
    p.line = std::clamp<qsizetype>(p.line, 0, lineCount() - 1);
    const QStringView l = line(p.line);
    p.column = std::clamp<qsizetype>(p.column, 0, l.size());
    if (p.column > 0 && p.column < l.size() && l.at(p.column).isLowSurrogate() &&
        l.at(p.column - 1).isHighSurrogate())
        --p.column;
    return p;
}

TextPos ReportText::end() const {
    return {lineCount() - 1, lineLength(lineCount() - 1)};
}

QString ReportText::between(TextPos a, TextPos b) const {
    a = clamp(a);
    b = clamp(b);
    if (b < a)
        std::swap(a, b);
    if (a.line == b.line)
        return line(a.line).mid(a.column, b.column - a.column).toString();
    QString out = line(a.line).mid(a.column).toString();
    for (qsizetype i = a.line + 1; i < b.line; ++i) {
        out += QChar(kLf);
        out += line(i);
    }
    out += QChar(kLf);
    out += line(b.line).left(b.column);
    return out;
}

QString ReportText::joined() const {
    return between({0, 0}, end());
}

namespace {

// The caret's moves within a line and across its ends; p is a clamped place on line l, last the
// last line's index.

// A surrogate pair is one step.
TextPos nextChar(TextPos p, QStringView l, qsizetype last) {
    if (p.column < l.size())
        p.column += (l.at(p.column).isHighSurrogate() && p.column + 1 < l.size()) ? 2 : 1;
    else if (p.line < last)
        p = {p.line + 1, 0};
    return p;
}

TextPos previousChar(const ReportText& text, TextPos p) {
    if (p.column > 0)
        return text.clamp({p.line, p.column - 1});
    if (p.line > 0)
        return {p.line - 1, text.lineLength(p.line - 1)};
    return p;
}

// Past the rest of the word (or run of punctuation) and the blanks after it.
TextPos nextWord(TextPos p, QStringView l, qsizetype last) {
    if (p.column == l.size())
        return p.line < last ? TextPos{p.line + 1, 0} : p;
    const CharKind k = kindOf(l.at(p.column));
    while (p.column < l.size() && k != CharKind::Space && kindOf(l.at(p.column)) == k)
        ++p.column;
    while (p.column < l.size() && kindOf(l.at(p.column)) == CharKind::Space)
        ++p.column;
    return p;
}

// Back over blanks, then to the start of the word (or run of punctuation) before them.
TextPos previousWord(const ReportText& text, TextPos p, QStringView l) {
    if (p.column == 0)
        return p.line > 0 ? TextPos{p.line - 1, text.lineLength(p.line - 1)} : p;
    while (p.column > 0 && kindOf(l.at(p.column - 1)) == CharKind::Space)
        --p.column;
    if (p.column == 0)
        return p;
    const CharKind k = kindOf(l.at(p.column - 1));
    while (p.column > 0 && kindOf(l.at(p.column - 1)) == k)
        --p.column;
    return p;
}

} // namespace

TextPos moveCaret(const ReportText& text, TextPos from, CaretMove move, qsizetype goalColumn,
                  qsizetype page) {
    TextPos p = text.clamp(from);
    const qsizetype last = text.lineCount() - 1;
    const QStringView l = text.line(p.line);
    switch (move) {
    case CaretMove::NextChar:
        return nextChar(p, l, last);
    case CaretMove::PreviousChar:
        return previousChar(text, p);
    case CaretMove::NextWord:
        return nextWord(p, l, last);
    case CaretMove::PreviousWord:
        return previousWord(text, p, l);
    case CaretMove::LineStart:
        return {p.line, 0};
    case CaretMove::LineEnd:
        return {p.line, l.size()};
    case CaretMove::NextLine:
        return text.clamp({p.line + 1, goalColumn});
    case CaretMove::PreviousLine:
        return text.clamp({p.line - 1, goalColumn});
    case CaretMove::NextPage:
        return text.clamp({p.line + std::max<qsizetype>(1, page), goalColumn});
    case CaretMove::PreviousPage:
        return text.clamp({p.line - std::max<qsizetype>(1, page), goalColumn});
    case CaretMove::DocumentStart:
        return {0, 0};
    case CaretMove::DocumentEnd:
        return text.end();
    }
    return p;
}

TextRange wordAt(const ReportText& text, TextPos at) {
    const TextPos p = text.clamp(at);
    const QStringView l = text.line(p.line);
    qsizetype from = p.column, to = p.column;
    while (from > 0 && kindOf(l.at(from - 1)) == CharKind::Word)
        --from;
    while (to < l.size() && kindOf(l.at(to)) == CharKind::Word)
        ++to;
    return {{p.line, from}, {p.line, to}};
}

} // namespace dialogs

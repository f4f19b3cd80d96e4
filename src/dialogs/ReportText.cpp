#include "dialogs/ReportText.h"

#include <algorithm>

namespace dialogs {

namespace {

constexpr char16_t kCr = u'\r', kLf = u'\n';

// What a word step treats alike: a run of one kind is skipped as a whole.
enum class CharKind { Space, Word, Other };

CharKind kindOf(QChar c) {
    if (c.isSpace())
        return CharKind::Space;
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark() || c.isSurrogate())
        return CharKind::Word;
    return CharKind::Other;
}

} // namespace

ReportText::ReportText() : fStarts{0} {}

ReportText::ReportText(QString text) : fText(std::move(text)) {
    const char16_t* data = reinterpret_cast<const char16_t*>(fText.constData());
    const qsizetype n = fText.size();
    fStarts.push_back(0);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        if (c != kCr && c != kLf)
            continue;
        if (c == kCr && i + 1 < n && data[i + 1] == kLf)
            ++i;
        fStarts.push_back(i + 1);
    }
    fStarts.shrink_to_fit();
    for (qsizetype i = 0; i < lineCount(); ++i)
        fLongest = std::max(fLongest, lineLength(i));
}

qsizetype ReportText::lineLength(qsizetype i) const {
    const qsizetype start = fStarts[std::size_t(i)];
    if (i + 1 == lineCount())
        return fText.size() - start;
    // A CR is always a break, so an LF with a CR before it is one CR LF break.
    const qsizetype next = fStarts[std::size_t(i + 1)];
    const bool crlf =
        fText.at(next - 1) == QChar(kLf) && next - 2 >= start && fText.at(next - 2) == QChar(kCr);
    return next - start - (crlf ? 2 : 1);
}

QStringView ReportText::line(qsizetype i) const {
    return QStringView(fText).mid(fStarts[std::size_t(i)], lineLength(i));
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

TextPos moveCaret(const ReportText& text, TextPos from, CaretMove move, qsizetype goalColumn,
                  qsizetype page) {
    TextPos p = text.clamp(from);
    const qsizetype last = text.lineCount() - 1;
    const QStringView l = text.line(p.line);
    switch (move) {
    case CaretMove::NextChar:
        if (p.column < l.size())
            p.column += (l.at(p.column).isHighSurrogate() && p.column + 1 < l.size()) ? 2 : 1;
        else if (p.line < last)
            p = {p.line + 1, 0};
        return p;
    case CaretMove::PreviousChar:
        if (p.column > 0)
            return text.clamp({p.line, p.column - 1});
        if (p.line > 0)
            return {p.line - 1, text.lineLength(p.line - 1)};
        return p;
    case CaretMove::NextWord: {
        if (p.column == l.size())
            return p.line < last ? TextPos{p.line + 1, 0} : p;
        const CharKind k = kindOf(l.at(p.column));
        while (p.column < l.size() && k != CharKind::Space && kindOf(l.at(p.column)) == k)
            ++p.column;
        while (p.column < l.size() && kindOf(l.at(p.column)) == CharKind::Space)
            ++p.column;
        return p;
    }
    case CaretMove::PreviousWord: {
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

/*
 * Stores a report as the lines handed over plus, after the first edit, a table saying where each
 * current line is found. Readers go through that table once it exists and straight to the
 * handed-over lines before. Both insert and remove build the new text of the touched lines and
 * leave the bookkeeping to replaceLines, which also keeps the count of line lengths that
 * longestLine reads.
 */
#include "dialogs/ReportText.h"

#include <algorithm>
#include <utility>

namespace dialogs {

namespace {

constexpr qsizetype kSpareLines = 4096;

std::u16string_view viewOf(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())};
}

} // namespace

ReportText::ReportText() : ReportText(platform::TextLines{}) {}

ReportText::ReportText(const QString& text)
    : ReportText(platform::TextLines::split(viewOf(text))) {}

ReportText::ReportText(platform::TextLines lines) : fOriginal(std::move(lines)) {
    if (fOriginal.empty())
        fOriginal.append(u"");
}

qsizetype ReportText::lineCount() const {
    return qsizetype(edited() ? fLines.size() : fOriginal.lineCount());
}

QString ReportText::originalLine(qsizetype i) const {
    return QString::fromStdU16String(fOriginal.line(std::size_t(i)));
}

QString ReportText::line(qsizetype i) const {
    if (!edited())
        return originalLine(i);
    const qsizetype ref = fLines[std::size_t(i)];
    return ref >= 0 ? originalLine(ref) : fOwned[std::size_t(~ref)];
}

// The view points into an own line or into scratch, so it lasts only until the next edit or the
// next use of scratch.
std::u16string_view ReportText::line(qsizetype i, std::u16string& scratch) const {
    const qsizetype ref = edited() ? fLines[std::size_t(i)] : i;
    if (ref < 0)
        return viewOf(fOwned[std::size_t(~ref)]);
    fOriginal.lineInto(std::size_t(ref), scratch);
    return scratch;
}

qsizetype ReportText::lineLength(qsizetype i) const {
    const qsizetype ref = edited() ? fLines[std::size_t(i)] : i;
    return ref >= 0 ? qsizetype(fOriginal.lineLength(std::size_t(ref)))
                    : fOwned[std::size_t(~ref)].size();
}

qsizetype ReportText::longestLine() const {
    return edited() ? fLengths.rbegin()->first : qsizetype(fOriginal.longestLine());
}

CharKind ReportText::kindOf(char16_t c) const {
    const QChar q(c);
    if (q.isSpace())
        return CharKind::Space;
    // Marks count as word characters so that an accent stays with its letter. Surrogates do too,
    // because the halves of a pair arrive here one at a time.
    if (q.isLetterOrNumber() || q == QLatin1Char('_') || q.isMark() || q.isSurrogate())
        return CharKind::Word;
    return CharKind::Other;
}

void ReportText::countLength(qsizetype length, qsizetype change) {
    const auto it = fLengths.try_emplace(length, 0).first;
    it->second += change;
    // Lengths no line has any more must go, since longestLine takes the last key of the map
    // without looking at its count.
    if (it->second == 0)
        fLengths.erase(it);
}

// Stores a line in a free slot if there is one, otherwise in a new one, and returns the complement
// of the slot for use in fLines.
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
        const qsizetype n = qsizetype(fOriginal.lineCount());
        fLines.reserve(std::size_t(n + kSpareLines));
        for (qsizetype i = 0; i < n; ++i) {
            fLines.push_back(i);
            countLength(qsizetype(fOriginal.lineLength(std::size_t(i))), 1);
        }
    }
    const auto from = fLines.begin() + first, to = from + count;
    for (auto it = from; it != to; ++it) {
        // The length has to be read before the slot is emptied below. Freeing old slots before the
        // new lines are stored lets an edit of an own line reuse its slot.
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
    const QString target = line(at.line);
    const platform::TextLines split = platform::TextLines::split(
        {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())});
    std::vector<QString> lines;
    lines.reserve(split.lineCount());
    for (std::size_t i = 0; i < split.lineCount(); ++i)
        lines.push_back(QString::fromStdU16String(split.line(i)));
    // Taken before the tail is appended. Inserting "ab" at column 1 ends at column 3; inserting
    // "a\nb" there ends at column 1 of the next line, as only the last piece counts.
    const qsizetype endColumn = lines.back().size() + (lines.size() == 1 ? at.column : 0);
    lines.front().prepend(QStringView(target).left(at.column));
    lines.back().append(QStringView(target).mid(at.column));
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
    QString joinedEnds = line(a.line).left(a.column);
    joinedEnds.append(QStringView(line(b.line)).mid(b.column));
    replaceLines(a.line, b.line - a.line + 1, {joinedEnds});
    return a;
}

QString ReportText::between(TextPos a, TextPos b) const {
    return QString::fromStdU16String(textBetween(*this, a, b, u"\n"));
}

QString ReportText::joined() const {
    return between({0, 0}, end());
}

} // namespace dialogs

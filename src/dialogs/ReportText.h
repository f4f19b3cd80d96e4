#pragma once

#include "dialogs/layout/TextCaret.h"
#include "platform/TextLines.h"

#include <QString>
#include <QStringView>

#include <map>
#include <type_traits>
#include <vector>

namespace dialogs {

static_assert(std::is_same_v<TextIndex, qsizetype>, "places count as Qt's sizes do");

// A long report held compactly: the lines as handed over (platform::TextLines, taken, never
// copied), about a third of their UTF-16 size for a report's padded columns, and eight bytes per
// line; an empty text is one empty line. Caret moves and word steps are the shared ones
// (dialogs/layout/TextCaret.h), with Qt's idea of letters and blanks.
//
// It can be edited. The handed-over lines are never changed: the first edit lays out one record
// per line (eight bytes more per line), each naming either an untouched handed-over line or a
// line of its own; an edit rewrites only the lines it touches, and inserting or removing lines
// moves the records after them.
class ReportText : public LineSource {
public:
    ReportText();
    // The lines of a text: CR LF, a lone CR and a lone LF each end a line; a text ending in a
    // break has an empty last line.
    explicit ReportText(const QString& text);
    explicit ReportText(platform::TextLines lines);

    qsizetype lineCount() const override;
    QString line(qsizetype i) const;
    std::u16string_view line(qsizetype i, std::u16string& scratch) const override;
    qsizetype lineLength(qsizetype i) const override;
    qsizetype longestLine() const;
    bool edited() const { return !fLines.empty(); }
    CharKind kindOf(char16_t c) const override;

    TextPos clamp(TextPos p) const { return clampPos(*this, p); }
    // The text between two places (in either order), lines joined by LF.
    QString between(TextPos a, TextPos b) const;
    // All lines joined by LF.
    QString joined() const;
    TextPos end() const { return textEnd(*this); }

    // Puts text in at a place (clamped first); its line breaks, of any kind, split the line.
    // Returns the place just after the inserted text.
    TextPos insert(TextPos at, QStringView text);
    // Takes out the text between two places (clamped, in either order), joining the lines at its
    // ends. Returns the place where it was.
    TextPos remove(TextPos a, TextPos b);

private:
    QString originalLine(qsizetype i) const;
    // Replaces count lines from first by the given ones.
    void replaceLines(qsizetype first, qsizetype count, const std::vector<QString>& lines);
    qsizetype ownLine(QString text);

    platform::TextLines fOriginal;
    // Empty until the first edit; then per line a handed-over line's number, or ~i for fOwned[i].
    std::vector<qsizetype> fLines;
    std::vector<QString> fOwned;
    std::vector<qsizetype> fFreeOwned; // slots of fOwned no line uses
    void countLength(qsizetype length, qsizetype change);
    std::map<qsizetype, qsizetype> fLengths; // from the first edit: how many lines have each length
};

} // namespace dialogs

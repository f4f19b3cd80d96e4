#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <map>
#include <vector>

namespace dialogs {

// A place in a text: a line and a column, both counted in UTF-16 code units from 0.
struct TextPos {
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const TextPos&) const = default;
};

// A long report held compactly: the text exactly as handed over, and where each line starts.
// CR LF, a lone CR and a lone LF each end a line; a text ending in a break has an empty last line,
// and an empty text is one empty line. Eight bytes per line beside the text itself.
//
// It can be edited. The handed-over text is never changed: the first edit lays out one record per
// line (eight bytes more per line), each naming either an untouched line of that text or a line
// of its own; an edit rewrites only the lines it touches, and inserting or removing lines moves
// the records after them.
class ReportText {
public:
    ReportText();
    explicit ReportText(QString text);

    qsizetype lineCount() const;
    QStringView line(qsizetype i) const;
    qsizetype lineLength(qsizetype i) const { return line(i).size(); }
    qsizetype longestLine() const;
    bool edited() const { return !fLines.empty(); }

    // A place moved into the text: line and column clamped to what exists, and off the second
    // half of a surrogate pair.
    TextPos clamp(TextPos p) const;
    // The text between two places (in either order), lines joined by LF.
    QString between(TextPos a, TextPos b) const;
    // All lines joined by LF.
    QString joined() const;
    TextPos end() const;

    // Puts text in at a place (clamped first); its line breaks, of any kind, split the line.
    // Returns the place just after the inserted text.
    TextPos insert(TextPos at, QStringView text);
    // Takes out the text between two places (clamped, in either order), joining the lines at its
    // ends. Returns the place where it was.
    TextPos remove(TextPos a, TextPos b);

private:
    QStringView originalLine(qsizetype i) const;
    // Replaces count lines from first by the given ones.
    void replaceLines(qsizetype first, qsizetype count, const std::vector<QString>& lines);
    qsizetype ownLine(QString text);

    QString fText;
    std::vector<qsizetype> fStarts; // where each line of fText starts
    // Empty until the first edit; then per line an fText line number, or ~i for fOwned[i].
    std::vector<qsizetype> fLines;
    std::vector<QString> fOwned;
    std::vector<qsizetype> fFreeOwned; // slots of fOwned no line uses
    void countLength(qsizetype length, qsizetype change);
    qsizetype fLongest = 0;                  // until the first edit
    std::map<qsizetype, qsizetype> fLengths; // from the first edit: how many lines have each length
};

// Caret steps over a text. Each takes the caret and returns where it goes; the column is clamped
// to the target line.
enum class CaretMove {
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    LineStart,
    LineEnd,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
    DocumentStart,
    DocumentEnd,
};

// goalColumn is the column that vertical moves aim for (the column the caret had before a run of
// vertical moves); page is the number of lines one page moves.
TextPos moveCaret(const ReportText& text, TextPos from, CaretMove move, qsizetype goalColumn,
                  qsizetype page);

// The word round a place (letters, digits and underscores); an empty range off a word.
struct TextRange {
    TextPos from, to;
};
TextRange wordAt(const ReportText& text, TextPos at);

} // namespace dialogs

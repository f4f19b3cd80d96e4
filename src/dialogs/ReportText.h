#pragma once

#include <QString>
#include <QStringView>

#include <compare>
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
class ReportText {
public:
    ReportText();
    explicit ReportText(QString text);

    qsizetype lineCount() const { return qsizetype(fStarts.size()); }
    QStringView line(qsizetype i) const;
    qsizetype lineLength(qsizetype i) const;
    qsizetype longestLine() const { return fLongest; }

    // A place moved into the text: line and column clamped to what exists, and off the second
    // half of a surrogate pair.
    TextPos clamp(TextPos p) const;
    // The text between two places (in either order), lines joined by LF.
    QString between(TextPos a, TextPos b) const;
    // All lines joined by LF.
    QString joined() const;
    TextPos end() const;

private:
    QString fText;
    std::vector<qsizetype> fStarts;
    qsizetype fLongest = 0;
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

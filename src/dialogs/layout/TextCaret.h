#pragma once

#include "platform/TextLines.h"

#include <compare>
#include <string>
#include <string_view>

// The caret, the selection and the word steps of the report view, shared by the Qt and the Win32
// front ends. No window system.
namespace dialogs {

// Counts of lines and of UTF-16 code units (the Qt build's qsizetype).
using TextIndex = long long;

// A place in a text: a line and a column, both counted in UTF-16 code units from 0.
struct TextPos {
    TextIndex line = 0;
    TextIndex column = 0;
    auto operator<=>(const TextPos&) const = default;
};

struct TextRange {
    TextPos from, to;
};

// What a word step treats alike: a run of one kind is skipped as a whole.
enum class CharKind { Space, Word, Other };

// Letters, digits, underscores and everything outside ASCII and Latin-1's punctuation are Word;
// the blanks of ASCII, Latin-1 and Unicode's space separators are Space.
CharKind charKind(char16_t c);

// What the caret moves read of a text of at least one line.
class LineSource {
public:
    virtual TextIndex lineCount() const = 0;
    virtual TextIndex lineLength(TextIndex i) const = 0;
    // The line's code units; the view may point into scratch.
    virtual std::u16string_view line(TextIndex i, std::u16string& scratch) const = 0;
    virtual CharKind kindOf(char16_t c) const { return charKind(c); }

protected:
    ~LineSource() = default;
};

// A place moved into the text: line and column clamped to what exists, and off the second half
// of a surrogate pair.
TextPos clampPos(const LineSource& text, TextPos p);
TextPos textEnd(const LineSource& text);
// The text between two places (in either order), its lines joined by lineBreak.
std::u16string textBetween(const LineSource& text, TextPos a, TextPos b,
                           std::u16string_view lineBreak);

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

bool isVerticalMove(CaretMove m);

// goalColumn is the column that vertical moves aim for (the column the caret had before a run of
// vertical moves); page is the number of lines one page moves.
TextPos moveCaret(const LineSource& text, TextPos from, CaretMove move, TextIndex goalColumn,
                  TextIndex page);

// The word round a place (letters, digits and underscores); an empty range off a word.
TextRange wordAt(const LineSource& text, TextPos at);

// The first line to show so that the caret's line is in a view of page lines that showed first
// before: unchanged while it is in sight, else the least scroll that brings it in.
TextIndex firstLineShowing(TextIndex first, TextIndex caretLine, TextIndex page);

// A report as handed over (taken, never copied), read-only; an empty one is one empty line.
class ReportLines final : public LineSource {
public:
    ReportLines();
    explicit ReportLines(platform::TextLines lines);

    TextIndex lineCount() const override { return TextIndex(fLines.lineCount()); }
    TextIndex lineLength(TextIndex i) const override {
        return TextIndex(fLines.lineLength(std::size_t(i)));
    }
    std::u16string_view line(TextIndex i, std::u16string& scratch) const override;
    TextIndex longestLine() const { return TextIndex(fLines.longestLine()); }
    const platform::TextLines& lines() const { return fLines; }

private:
    platform::TextLines fLines;
};

} // namespace dialogs

#include "dialogs/ReportText.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

using dialogs::CaretMove;
using dialogs::moveCaret;
using dialogs::ReportText;
using dialogs::TextPos;
using dialogs::wordAt;

namespace dialogs {
inline void PrintTo(const TextPos& p, std::ostream* os) {
    *os << "(" << p.line << "," << p.column << ")";
}
} // namespace dialogs

namespace {

QStringList linesOf(const ReportText& t) {
    QStringList out;
    for (qsizetype i = 0; i < t.lineCount(); ++i)
        out << t.line(i).toString();
    return out;
}

TEST(ReportText, LinesEndAtEveryKindOfBreak) {
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
        qsizetype longest;
    };
    const Case cases[] = {
        {"empty", "", {""}, 0},
        {"one line", "COFFEE", {"COFFEE"}, 6},
        {"CR LF rows, trailing break", "ab\r\n\r\ncde\r\n", {"ab", "", "cde", ""}, 3},
        {"lone LF and lone CR", "one\ntwo\rthree", {"one", "two", "three"}, 5},
        {"CR before CR LF", "a\r\r\nb", {"a", "", "b"}, 1},
        {"LF before CR", "a\n\rb", {"a", "", "b"}, 1},
        {"only breaks", "\r\n\r\n", {"", "", ""}, 0},
        {"a lone CR at the end", "x\r", {"x", ""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportText t(c.text);
        EXPECT_EQ(linesOf(t), c.lines);
        EXPECT_EQ(t.longestLine(), c.longest);
        EXPECT_EQ(t.joined(), c.lines.join(QLatin1Char('\n')));
    }
}

TEST(ReportText, TextBetweenTwoPlacesInEitherOrder) {
    const ReportText t(QStringLiteral("alpha\r\nbeta\r\n\r\ngamma"));
    struct Case {
        TextPos a, b;
        QString text;
    };
    const Case cases[] = {
        {{0, 1}, {0, 3}, "lp"},
        {{0, 3}, {0, 1}, "lp"},
        {{0, 2}, {1, 2}, "pha\nbe"},
        {{3, 2}, {0, 5}, "\nbeta\n\nga"},
        {{1, 4}, {2, 0}, "\n"},
        {{0, 0}, {9, 99}, "alpha\nbeta\n\ngamma"}, // clamped to the text
        {{2, 0}, {2, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(t.between(c.a, c.b), c.text);
    }
}

TEST(ReportText, APlaceNeverSplitsASurrogatePair) {
    // "a", then U+1F600 as a pair, then "b".
    const QString line = QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + "b";
    const ReportText t(line);
    EXPECT_EQ(t.clamp({0, 2}), (TextPos{0, 1}));
    EXPECT_EQ(t.clamp({0, 3}), (TextPos{0, 3}));
    EXPECT_EQ(moveCaret(t, {0, 1}, CaretMove::NextChar, 0, 1), (TextPos{0, 3}));
    EXPECT_EQ(moveCaret(t, {0, 3}, CaretMove::PreviousChar, 0, 1), (TextPos{0, 1}));
}

TEST(ReportText, CaretMoves) {
    //                 0         1
    //                 0123456789012345
    const ReportText t(QStringLiteral("Hot Drinks  4001\r\n"
                                      "ab\r\n"
                                      "\r\n"
                                      "COFFEE, large cup\r\n"
                                      "end"));
    struct Case {
        const char* name;
        TextPos from;
        CaretMove move;
        qsizetype goal;
        TextPos to;
    };
    const qsizetype page = 2;
    const Case cases[] = {
        {"right", {0, 0}, CaretMove::NextChar, 0, {0, 1}},
        {"right at a line's end goes to the next line", {1, 2}, CaretMove::NextChar, 0, {2, 0}},
        {"right at the very end stays", {4, 3}, CaretMove::NextChar, 0, {4, 3}},
        {"left at a line's start goes to the previous end",
         {2, 0},
         CaretMove::PreviousChar,
         0,
         {1, 2}},
        {"left at the very start stays", {0, 0}, CaretMove::PreviousChar, 0, {0, 0}},
        {"next word skips the word and the blanks", {0, 0}, CaretMove::NextWord, 0, {0, 4}},
        {"next word over two blanks", {0, 4}, CaretMove::NextWord, 0, {0, 12}},
        {"next word stops at punctuation", {3, 0}, CaretMove::NextWord, 0, {3, 6}},
        {"next word at a line's end", {0, 16}, CaretMove::NextWord, 0, {1, 0}},
        {"previous word", {0, 12}, CaretMove::PreviousWord, 0, {0, 4}},
        {"previous word from inside a word", {3, 9}, CaretMove::PreviousWord, 0, {3, 8}},
        {"previous word at a line's start", {3, 0}, CaretMove::PreviousWord, 0, {2, 0}},
        {"home", {3, 9}, CaretMove::LineStart, 0, {3, 0}},
        {"end", {3, 0}, CaretMove::LineEnd, 0, {3, 17}},
        {"down to a shorter line keeps to its end", {0, 10}, CaretMove::NextLine, 10, {1, 2}},
        {"down again aims for the goal column", {2, 0}, CaretMove::NextLine, 10, {3, 10}},
        {"down on the last line stays there", {4, 1}, CaretMove::NextLine, 1, {4, 1}},
        {"up on the first line stays there", {0, 5}, CaretMove::PreviousLine, 5, {0, 5}},
        {"page down", {0, 3}, CaretMove::NextPage, 3, {2, 0}},
        {"page down past the end stops on the last line", {3, 5}, CaretMove::NextPage, 5, {4, 3}},
        {"page up past the start stops on the first line",
         {1, 1},
         CaretMove::PreviousPage,
         1,
         {0, 1}},
        {"document start", {3, 4}, CaretMove::DocumentStart, 4, {0, 0}},
        {"document end", {0, 0}, CaretMove::DocumentEnd, 0, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveCaret(t, c.from, c.move, c.goal, page), c.to);
    }
}

TEST(ReportText, WordRoundAPlace) {
    const ReportText t(QStringLiteral("Hot Drinks  4001, COFFEE"));
    struct Case {
        qsizetype at, from, to;
    };
    const Case cases[] = {
        {5, 4, 10},   // inside "Drinks"
        {4, 4, 10},   // at its start
        {10, 4, 10},  // at its end
        {11, 11, 11}, // between blanks: nothing
        {13, 12, 16}, // digits
        {30, 18, 24}, // past the end: clamped into the last word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const auto r = wordAt(t, {0, c.at});
        EXPECT_EQ(r.from, (TextPos{0, c.from}));
        EXPECT_EQ(r.to, (TextPos{0, c.to}));
    }
}

} // namespace

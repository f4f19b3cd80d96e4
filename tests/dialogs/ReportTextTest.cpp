/*
 * Checks the text model behind a report: how raw text is cut into lines, how places in it are
 * clamped and moved, and how edits change it. Most tests walk a table of cases, with the case's
 * name or key value put on the trace so that a failure tells which row broke. Places are line and
 * column pairs counted from 0, with columns in UTF-16 code units, so some cases aim at the middle
 * of a surrogate pair. Edits are judged by two results together: the place the call returns and
 * the full list of lines read back afterwards.
 */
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
// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// TextPos. In the unnamed namespace below it would not be found, and a failed comparison would not
// print as (1,4).
inline void PrintTo(const TextPos& p, std::ostream* os) {
    *os << "(" << p.line << "," << p.column << ")";
}
} // namespace dialogs

namespace {

// Reads the lines back one at a time through lineCount() and line(), so a comparison with an
// expected list catches a wrong count as well as wrong content.
QStringList linesOf(const ReportText& t) {
    QStringList out;
    for (qsizetype i = 0; i < t.lineCount(); ++i)
        out << t.line(i);
    return out;
}

// CR LF counts as one break, while a CR or LF on its own is a break too. In "a\r\r\nb" the first
// CR ends "a" and the CR LF after it ends an empty line, which gives "a", "", "b". The number of
// lines is the number of breaks plus one, so an empty text still has one line and a trailing break
// leaves an empty last line.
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
        // joined() puts a single LF between lines whatever breaks the text came with, so
        // "ab\r\ncd" comes back as "ab\ncd".
        EXPECT_EQ(t.joined(), c.lines.join(QLatin1Char('\n')));
    }
}

TEST(ReportText, TextBetweenTwoPlacesInEitherOrder) {
    const ReportText t(QStringLiteral("alpha\r\nbeta\r\n\r\ngamma"));
    struct Case {
        TextPos a, b;
        QString text;
    };
    // The ends may come in either order. {3,2} and {0,5} are sorted first, so the text runs from
    // the end of "alpha" over two whole lines to "ga", and each line end crossed adds one LF.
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
    // The pair fills columns 1 and 2. Column 2 lies between its halves and is pulled back to 1,
    // while 3 lies after the pair and stays. The two moves below must therefore cross two columns
    // in one step.
    EXPECT_EQ(t.clamp({0, 2}), (TextPos{0, 1}));
    EXPECT_EQ(t.clamp({0, 3}), (TextPos{0, 3}));
    EXPECT_EQ(moveCaret(t, {0, 1}, CaretMove::NextChar, 0, 1), (TextPos{0, 3}));
    EXPECT_EQ(moveCaret(t, {0, 3}, CaretMove::PreviousChar, 0, 1), (TextPos{0, 1}));
}

// Each row is one independent move, as the text isn't changed and the goal column is passed in.
// The five lines are 16, 2, 0, 17 and 3 columns long, and these lengths decide where the moves
// that cross or clip at a line's end come to rest.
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
        // The column that moves up and down aim for, kept apart from the column the caret is in.
        // Going down from {2,0} with goal 10 reaches {3,10}, although the empty line had forced
        // the caret to column 0.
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

const QString kGrin = QString::fromUcs4(U"\U0001F600"); // one character, two code units

TEST(ReportText, InsertSplitsTheLineAtEveryBreakOfTheText) {
    struct Case {
        const char* name;
        QString text;
        TextPos at;
        QString inserted;
        QStringList lines;
        TextPos after;
    };
    const Case cases[] = {
        {"inside a line", "COFFEE", {0, 3}, "x", {"COFxFEE"}, {0, 4}},
        {"a break splits the line", "ab\r\ncd", {0, 1}, "\n", {"a", "b", "cd"}, {1, 0}},
        {"breaks of every kind, ending in one",
         "ab\r\ncd",
         {1, 2},
         "1\r\n2\r3\n",
         {"ab", "cd1", "2", "3", ""},
         {4, 0}},
        {"several lines inside a line", "[]", {0, 1}, "one\r\ntwo", {"[one", "two]"}, {1, 3}},
        {"into an empty text", "", {0, 0}, "x\r\ny", {"x", "y"}, {1, 1}},
        {"past the end: clamped to it", "ab\r\ncd", {9, 99}, "!", {"ab", "cd!"}, {1, 3}},
        {"nothing", "ab", {0, 1}, "", {"ab"}, {0, 1}},
        {"inside a surrogate pair: before it",
         "a" + kGrin + "b",
         {0, 2},
         "x",
         {"ax" + kGrin + "b"},
         {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportText t(c.text);
        EXPECT_EQ(t.insert(c.at, c.inserted), c.after);
        EXPECT_EQ(linesOf(t), c.lines);
    }
}

// The returned place is the earlier end after sorting and clamping. Removing {0,2} to {3,1} keeps
// "al" and "amma" and joins them as one line. Both ends are clamped back out of a surrogate pair,
// so an end inside it spares the pair and a start inside it takes the pair along.
TEST(ReportText, RemoveJoinsTheLinesAtItsEnds) {
    const QString text = QStringLiteral("alpha\r\nbeta\r\n\r\ngamma");
    struct Case {
        const char* name;
        QString text;
        TextPos a, b;
        QStringList lines;
        TextPos at;
    };
    const Case cases[] = {
        {"inside a line", text, {0, 1}, {0, 3}, {"aha", "beta", "", "gamma"}, {0, 1}},
        {"in reverse order", text, {0, 3}, {0, 1}, {"aha", "beta", "", "gamma"}, {0, 1}},
        {"across lines", text, {0, 2}, {3, 1}, {"alamma"}, {0, 2}},
        {"one break", text, {0, 5}, {1, 0}, {"alphabeta", "", "gamma"}, {0, 5}},
        {"an empty line", text, {1, 4}, {2, 0}, {"alpha", "beta", "gamma"}, {1, 4}},
        {"nothing", text, {1, 2}, {1, 2}, {"alpha", "beta", "", "gamma"}, {1, 2}},
        {"past the end: clamped to it", text, {2, 0}, {9, 9}, {"alpha", "beta", ""}, {2, 0}},
        {"everything", text, {0, 0}, {3, 5}, {""}, {0, 0}},
        {"an end inside a surrogate pair keeps the pair",
         "a" + kGrin + "b",
         {0, 0},
         {0, 2},
         {kGrin + "b"},
         {0, 0}},
        {"a start inside a surrogate pair takes the pair",
         "a" + kGrin + "b",
         {0, 2},
         {0, 4},
         {"a"},
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportText t(c.text);
        EXPECT_EQ(t.remove(c.a, c.b), c.at);
        EXPECT_EQ(linesOf(t), c.lines);
    }
}

// The steps share one text, each starting from the lines the one before it left, so their order
// matters. The longest length has to fall as well as rise: 16, 8, 18, 18, 26, 8, 5, 5, 5, 4. A
// maximum that is merely raised by edits would fail at the first step.
TEST(ReportText, EditsInARowKeepLinesAndTheLongestLineRight) {
    ReportText t(QStringLiteral("short\r\nthe longest line\r\nmid line"));
    // Building the text doesn't count as an edit; the flag is expected to be set from the first
    // step on.
    EXPECT_FALSE(t.edited());
    EXPECT_EQ(t.longestLine(), 16);

    struct Step {
        const char* name;
        bool insert;
        TextPos a, b; // b only for a removal
        QString text;
        QStringList lines;
        qsizetype longest;
    };
    const Step steps[] = {
        {"the longest line shortened",
         false,
         {1, 3},
         {1, 11},
         "",
         {"short", "the line", "mid line"},
         8},
        {"a new longest line",
         true,
         {0, 5},
         {},
         "er and longer",
         {"shorter and longer", "the line", "mid line"},
         18},
        {"lines added after an edited one",
         true,
         {1, 8},
         {},
         "\nx\ny",
         {"shorter and longer", "the line", "x", "y", "mid line"},
         18},
        {"the longest line joined with the next",
         false,
         {0, 18},
         {1, 0},
         "",
         {"shorter and longerthe line", "x", "y", "mid line"},
         26},
        {"the longest line removed whole", false, {0, 0}, {1, 0}, "", {"x", "y", "mid line"}, 8},
        {"an untouched line split", true, {2, 3}, {}, "\r\n", {"x", "y", "mid", " line"}, 5},
        {"a second line of the longest length",
         true,
         {2, 3},
         {},
         "ab",
         {"x", "y", "midab", " line"},
         5},
        {"one of two longest lines shortened",
         false,
         {3, 0},
         {3, 1},
         "",
         {"x", "y", "midab", "line"},
         5},
        {"the other one shortened", false, {2, 0}, {2, 1}, "", {"x", "y", "idab", "line"}, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.insert)
            t.insert(s.a, s.text);
        else
            t.remove(s.a, s.b);
        EXPECT_TRUE(t.edited());
        EXPECT_EQ(linesOf(t), s.lines);
        EXPECT_EQ(t.longestLine(), s.longest);
        EXPECT_EQ(t.joined(), s.lines.join(QLatin1Char('\n')));
    }
}

// The word is given as a half-open range, so "4001" in columns 12 to 15 is {12, 16} and the comma
// at 16 stays out. A place that touches no word gives an empty range at that place.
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

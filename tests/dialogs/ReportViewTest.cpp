/*
 * Drives a shown ReportView with synthetic key, mouse, wheel and input method events, then reads
 * back its text, caret, selection, scroll position and the clipboard. Where drawing matters, the
 * viewport is grabbed as an image and the pixels of single character cells are tested, with
 * pointAt() turning a place into viewport coordinates. Each test builds its own view, but the
 * clipboard is shared by them all, so tests that depend on its content clear it or fill it first.
 * A QApplication has to exist before the tests run.
 */
#include "dialogs/ReportView.h"
#include "dialogs/NamedFont.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using dialogs::ReportView;
using dialogs::TextPos;

namespace dialogs {
// If this printer and the like one for the text tests are linked into one program, the two inline
// definitions must stay identical, as the language requires of an inline function defined in
// several places.
inline void PrintTo(const TextPos& p, std::ostream* os) {
    *os << "(" << p.line << "," << p.column << ")";
}
} // namespace dialogs

namespace {

// A view of the warnings window's size and font, shown, with the focus.
std::unique_ptr<ReportView> viewOf(QString text) {
    // The view has no parent widget, so the returned pointer is its one owner and closes the
    // window when the test ends.
    auto v = std::make_unique<ReportView>();
    v->setFont(dialogs::namedFont(QStringLiteral("Consolas"), 13, false, true));
    v->resize(605, 247);
    v->setPlainText(std::move(text));
    v->show();
    // Keyboard focus takes effect in an active window, so the window is activated before the view
    // asks for focus.
    v->activateWindow();
    v->setFocus();
    return v;
}

// Gives n + 1 lines, since "last" follows the final break: 1000 rows make 1001 lines, and the end
// of the text is column 4 of the last one.
QString numberedLines(int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("row %1\r\n").arg(i);
    return s + QStringLiteral("last");
}

// The middle of a place's cell, in the viewport.
QPoint cellCentre(const ReportView& v, TextPos p) {
    // pointAt() gives the cell's top left corner. Dividing the height by 2.0 keeps a half pixel
    // until the final rounding.
    return (v.pointAt(p) + QPointF(v.cellWidth() / 2, v.lineHeight() / 2.0)).toPoint();
}

// Whether anything is drawn inside a place's cell, against the colour of the view's corner.
bool inked(const ReportView& v, const QImage& img, TextPos p) {
    // Pixel (2, 2) has to show plain background. If text or a selection covered it, blank cells
    // would differ from it and count as drawn on.
    const QColor ground = img.pixelColor(2, 2);
    const QPointF at = v.pointAt(p);
    // The cell's outer pixel columns are left out, so a neighbour's glyph that touches the edge
    // doesn't count: a cell at x = 10 that is 8 wide is searched from 11 to 16. The cell must lie
    // inside the picture, because a pixel outside it reads as an invalid colour, which differs
    // from the ground.
    for (int y = int(at.y()); y < int(at.y()) + v.lineHeight(); ++y)
        for (int x = int(at.x()) + 1; x < int(at.x() + v.cellWidth()) - 1; ++x)
            if (img.pixelColor(x, y) != ground)
                return true;
    return false;
}

// The steps build on each other: the caret and anchor left by one key are the start of the next.
TEST(ReportView, KeyboardSelectionAndCopy) {
    auto v = viewOf(QStringLiteral("Hot Drinks\r\nCOFFEE\r\nTEA"));
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();

    for (int i = 0; i < 3; ++i)
        QTest::keyClick(v.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(v->selectedText(), "Hot");
    QTest::keyClick(v.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot");

    // Down keeps column 3, so the selection grows from {0,0} to {1,3}. The break inside it is
    // copied as LF although the text was given with CR LF.
    QTest::keyClick(v.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(v->selectedText(), "Hot Drinks\nCOF");
    QTest::keyClick(v.get(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot Drinks\nCOF");

    // A move without Shift drops the selection; copying nothing leaves the clipboard alone.
    QTest::keyClick(v.get(), Qt::Key_Left);
    EXPECT_FALSE(v->hasSelection());
    // Left counts from the caret at {1,3}, not from the start of the dropped selection, and so
    // ends one column before it.
    EXPECT_EQ(v->caret(), (TextPos{1, 2}));
    QTest::keyClick(v.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot Drinks\nCOF");

    QTest::keyClick(v.get(), Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(v->selectedText(), "FFEE\nTEA");
    QTest::keyClick(v.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot Drinks\nCOFFEE\nTEA");
}

// One view is edited from start to end, so each expected text includes the edits before it. Line
// breaks come back as LF from toPlainText().
TEST(ReportView, TypingBackspaceDeleteAndEnterEditTheText) {
    const QString grin = QString::fromUcs4(U"\U0001F600");
    auto v = viewOf(QStringLiteral("COFFEE\r\nTEA"));
    v->setCaret({0, 3});
    QTest::keyClicks(v.get(), QStringLiteral("x "));
    // The event is built by hand so that it carries the accented letter as its text. With "x", the
    // blank and this letter typed from column 3, the caret ends in column 6.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(v.get(), &accented);
    EXPECT_EQ(v->toPlainText(), "COFx éFEE\nTEA");
    EXPECT_EQ(v->caret(), (TextPos{0, 6}));

    QTest::keyClick(v.get(), Qt::Key_Backspace);
    // Shift held down doesn't change what Backspace does: it takes the blank, as the plain one
    // before it took the accented letter.
    QTest::keyClick(v.get(), Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(v->toPlainText(), "COFxFEE\nTEA");

    // Enter splits the line; Delete at a line's end joins it with the next.
    QTest::keyClick(v.get(), Qt::Key_Return);
    EXPECT_EQ(v->toPlainText(), "COFx\nFEE\nTEA");
    EXPECT_EQ(v->caret(), (TextPos{1, 0}));
    QTest::keyClick(v.get(), Qt::Key_End);
    QTest::keyClick(v.get(), Qt::Key_Delete);
    EXPECT_EQ(v->toPlainText(), "COFx\nFEETEA");
    // The keypad's Enter has its own key code and modifier, and has to split the line just as
    // Return does. The caret stayed at {1,3} after Delete, so the line is cut between "FEE" and
    // "TEA" again.
    QTest::keyClick(v.get(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(v->toPlainText(), "COFx\nFEE\nTEA");

    // Backspace at a line's start joins it with the line before.
    QTest::keyClick(v.get(), Qt::Key_Backspace);
    EXPECT_EQ(v->toPlainText(), "COFx\nFEETEA");
    EXPECT_EQ(v->caret(), (TextPos{1, 3}));

    // A character outside the first plane goes in and out whole.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, grin);
    QApplication::sendEvent(v.get(), &typed);
    EXPECT_EQ(v->text().line(1), QString("FEE" + grin + "TEA"));
    QTest::keyClick(v.get(), Qt::Key_Left);
    QTest::keyClick(v.get(), Qt::Key_Delete);
    EXPECT_EQ(v->toPlainText(), "COFx\nFEETEA");
    QApplication::sendEvent(v.get(), &typed);
    QTest::keyClick(v.get(), Qt::Key_Backspace);
    EXPECT_EQ(v->toPlainText(), "COFx\nFEETEA");

    // Backspace at the very start and Delete at the very end change nothing.
    QTest::keyClick(v.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(v.get(), Qt::Key_Backspace);
    QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(v.get(), Qt::Key_Delete);
    EXPECT_EQ(v->toPlainText(), "COFx\nFEETEA");
}

// The first setCaret() places both ends and the second, with true, moves the caret while the
// anchor stays. The edit must remove the selection and put the new text at its earlier end,
// whichever way it was made: {2,1} back to {0,2} leaves "CO", "z" and "ILK" on one line.
TEST(ReportView, TypingOrDeletingOverASelectionReplacesIt) {
    struct Case {
        const char* name;
        TextPos anchor, caret;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        TextPos caretAfter;
    };
    const Case cases[] = {
        {"a letter over part of a line", {0, 1}, {0, 4}, Qt::Key_Z, {}, "CzEE\nTEA\nMILK", {0, 2}},
        {"a letter over lines, selected backwards",
         {2, 1},
         {0, 2},
         Qt::Key_Z,
         {},
         "COzILK",
         {0, 3}},
        {"Backspace over lines", {0, 6}, {2, 0}, Qt::Key_Backspace, {}, "COFFEEMILK", {0, 6}},
        {"Delete over lines", {1, 1}, {2, 2}, Qt::Key_Delete, {}, "COFFEE\nTLK", {1, 1}},
        {"Enter over a line break",
         {0, 6},
         {1, 0},
         Qt::Key_Return,
         {},
         "COFFEE\nTEA\nMILK",
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each row keeps an earlier row's edits and selection out of the next.
        auto v = viewOf(QStringLiteral("COFFEE\r\nTEA\r\nMILK"));
        v->setCaret(c.anchor);
        v->setCaret(c.caret, true);
        QTest::keyClick(v.get(), c.key, c.mods);
        EXPECT_EQ(v->toPlainText(), c.text);
        EXPECT_EQ(v->caret(), c.caretAfter);
        // In the row with Enter over a line break, the old break is replaced by a new one, so the
        // text and caret look as they did before the key. The lost selection is what shows there
        // that the edit took place.
        EXPECT_FALSE(v->hasSelection());
    }
}

// Counts on an exact undo history of six steps: a cut, two pastes, a second cut, a run of typing
// and a run of Backspace. Placing the caret between edits adds no step, so an edit added to or
// taken from this test changes how many times Ctrl+Z must be pressed.
TEST(ReportView, CutPasteAndUndo) {
    QClipboard* clip = QGuiApplication::clipboard();
    auto v = viewOf(QStringLiteral("COFFEE\r\nTEA\r\nMILK"));
    v->setCaret({0, 3});
    v->setCaret({1, 1}, true);
    QTest::keyClick(v.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "FEE\nT");
    EXPECT_EQ(v->toPlainText(), "COFEA\nMILK");

    // Pasted line breaks of any kind split lines.
    clip->setText(QStringLiteral("1\r\n2\r3"));
    v->setCaret({1, 4});
    QTest::keyClick(v.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(v->toPlainText(), "COFEA\nMILK1\n2\n3");
    EXPECT_EQ(v->caret(), (TextPos{3, 1}));
    QTest::keyClick(v.get(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(v->toPlainText(), "COFEA\nMILK1\n2\n31\n2\n3");

    // Shift+Delete cuts too.
    v->setCaret({0, 0});
    v->setCaret({0, 3}, true);
    QTest::keyClick(v.get(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(clip->text(), "COF");
    EXPECT_EQ(v->toPlainText(), "EA\nMILK1\n2\n31\n2\n3");

    // Each step back restores the text, the caret and the selection it had. A run of typing goes
    // back as one step, as does a run of Backspace.
    QTest::keyClicks(v.get(), QStringLiteral("tea"));
    QTest::keyClick(v.get(), Qt::Key_Backspace);
    QTest::keyClick(v.get(), Qt::Key_Backspace);
    EXPECT_EQ(v->toPlainText(), "tEA\nMILK1\n2\n31\n2\n3");
    // The first step back undoes both Backspaces together, the second all of "tea". The run of
    // typing and the run of deleting stay separate steps although nothing came between them.
    QTest::keyClick(v.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v->toPlainText(), "teaEA\nMILK1\n2\n31\n2\n3");
    QTest::keyClick(v.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v->toPlainText(), "EA\nMILK1\n2\n31\n2\n3");
    EXPECT_EQ(v->caret(), (TextPos{0, 0}));
    QTest::keyClick(v.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v->toPlainText(), "COFEA\nMILK1\n2\n31\n2\n3");
    EXPECT_EQ(v->selectedText(), "COF");
    // Three steps remain here: the two pastes and the first cut. After them the selection from
    // before that cut is back.
    QTest::keyClick(v.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(v.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(v.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v->toPlainText(), "COFFEE\nTEA\nMILK");
    EXPECT_EQ(v->selectedText(), "FEE\nT");
    EXPECT_FALSE(v->canUndo());
    QTest::keyClick(v.get(), Qt::Key_Z, Qt::ControlModifier); // nothing left: no change
    EXPECT_EQ(v->toPlainText(), "COFFEE\nTEA\nMILK");

    // Cutting with nothing selected leaves the clipboard alone.
    QTest::keyClick(v.get(), Qt::Key_Right);
    QTest::keyClick(v.get(), Qt::Key_X, Qt::ControlModifier);
    // The clipboard still holds what Shift+Delete cut, as undoing a cut puts the text back without
    // touching the clipboard.
    EXPECT_EQ(clip->text(), "COF");
    EXPECT_EQ(v->toPlainText(), "COFFEE\nTEA\nMILK");
}

TEST(ReportView, InputMethodCommitsGoIn) {
    auto v = viewOf(QStringLiteral("tea\r\nmilk"));
    // Qt asks a widget this before it offers it an input method; without a true answer, composed
    // text would not reach the view.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(v.get(), &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());

    v->setCaret({1, 4});
    // Column 5 is used because the caret itself is drawn at column 4. The two composed letters
    // take columns 4 and 5, so the second one is what puts ink here.
    EXPECT_FALSE(inked(*v, v->viewport()->grab().toImage(), {1, 5}));
    // Text still being composed is shown at the caret, but is not in the text.
    QInputMethodEvent compose(QStringLiteral("ch"), {});
    QApplication::sendEvent(v.get(), &compose);
    EXPECT_EQ(v->toPlainText(), "tea\nmilk");
    EXPECT_TRUE(inked(*v, v->viewport()->grab().toImage(), {1, 5}));
    // This event has a commit string and no composition text, so it has to insert the one and
    // clear the other. The caret moves on to column 5, which is why the check below looks at
    // column 6.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("茶"));
    QApplication::sendEvent(v.get(), &commit);
    EXPECT_EQ(v->toPlainText(), "tea\nmilk茶");
    EXPECT_EQ(v->caret(), (TextPos{1, 5}));
    EXPECT_FALSE(inked(*v, v->viewport()->grab().toImage(), {1, 6})); // nothing composed now

    // An input method may replace what is before the caret.
    QInputMethodEvent replace;
    // The replacement starts two places before the caret and is two long: from column 5 it covers
    // columns 3 and 4, the "k" and the character just committed. The new letter takes their place
    // and leaves the caret at column 4.
    replace.setCommitString(QStringLiteral("ç"), -2, 2);
    QApplication::sendEvent(v.get(), &replace);
    EXPECT_EQ(v->toPlainText(), "tea\nmilç");

    // The caret's place, for the input method's window, is where the caret is drawn.
    QInputMethodQueryEvent where(Qt::ImCursorRectangle);
    QApplication::sendEvent(v.get(), &where);
    const QRect caret = where.value(Qt::ImCursorRectangle).toRect();
    // The query answers in the view's coordinates while pointAt() answers in the viewport's, so
    // the viewport's own position has to be added.
    EXPECT_EQ(caret.topLeft(), v->viewport()->pos() + v->pointAt({1, 4}).toPoint());
}

// A key event can carry text that must not be typed. Escape, Tab and Ctrl+Q bring control
// characters, while Ctrl+Shift+Q and Alt+x bring printable ones, so both the text and the
// modifiers have to be looked at. Left unaccepted, such a key can go on to a parent window.
TEST(ReportView, KeysThatAreNotTextAreLeftToTheWindow) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    const Case cases[] = {
        {"Escape", Qt::Key_Escape, {}, "\x1b"},
        {"Tab", Qt::Key_Tab, {}, "\t"},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "\x11"},
        {"Ctrl+Shift+Q", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "Q"},
        {"Alt+x", Qt::Key_X, Qt::AltModifier, "x"},
        {"F2", Qt::Key_F2, {}, ""},
    };
    // The rows can share one view because none of them may change the text. The caret is thus
    // still at the start when the last key below is typed.
    auto v = viewOf(QStringLiteral("COFFEE\r\nTEA"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
        QApplication::sendEvent(v.get(), &e);
        EXPECT_FALSE(e.isAccepted());
        EXPECT_EQ(v->toPlainText(), "COFFEE\nTEA");
    }
    // AltGr, which Windows reports as Ctrl+Alt, types.
    QKeyEvent altGr(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, "€");
    QApplication::sendEvent(v.get(), &altGr);
    EXPECT_EQ(v->toPlainText(), "€COFFEE\nTEA");
}

TEST(ReportView, MouseSelection) {
    auto v = viewOf(QStringLiteral("Hot Drinks  4001\r\nCOFFEE large"));
    QWidget* port = v->viewport();
    // Press on the left edge of a cell, drag to another place, release.
    QTest::mousePress(port, Qt::LeftButton, {}, v->pointAt({0, 4}).toPoint() + QPoint(1, 3));
    QTest::mouseMove(port, v->pointAt({1, 6}).toPoint() + QPoint(1, 3));
    QTest::mouseRelease(port, Qt::LeftButton, {}, v->pointAt({1, 6}).toPoint() + QPoint(1, 3));
    EXPECT_EQ(v->selectedText(), "Drinks  4001\nCOFFEE");

    // Shift and a click extend from the anchor.
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier,
                      v->pointAt({0, 10}).toPoint() + QPoint(1, 3));
    EXPECT_EQ(v->selectedText(), "Drinks");

    // A double click takes the word; a click below the last line goes to that line.
    QTest::mouseDClick(port, Qt::LeftButton, {}, cellCentre(*v, {0, 13}));
    EXPECT_EQ(v->selectedText(), "4001");
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(port->width() - 2, port->height() - 2));
    EXPECT_EQ(v->caret(), (TextPos{1, 12}));
    EXPECT_FALSE(v->hasSelection());
}

TEST(ReportView, TheViewFollowsTheCaretThroughALongReport) {
    const int rows = 1000;
    auto v = viewOf(numberedLines(rows));
    const qsizetype page = v->linesPerPage();
    // The page size comes from the font and the window height, so the expected lines are worked
    // out from it. The assertion stops the test if the view is too small for that to mean much.
    ASSERT_GT(page, 5);
    const qsizetype lines = v->text().lineCount();
    ASSERT_EQ(lines, rows + 1);

    QTest::keyClick(v.get(), Qt::Key_PageDown);
    EXPECT_EQ(v->caret().line, page);
    // Caret and view move by the same amount, so the caret keeps its row on the screen.
    EXPECT_EQ(v->firstVisibleLine(), page);

    QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->caret(), (TextPos{lines - 1, 4}));
    EXPECT_EQ(v->firstVisibleLine(), lines - page);

    QTest::keyClick(v.get(), Qt::Key_PageUp);
    EXPECT_EQ(v->caret().line, lines - 1 - page);
    EXPECT_EQ(v->firstVisibleLine(), lines - 2 * page);

    // Up from the top line in sight scrolls by one line.
    const qsizetype top = v->firstVisibleLine();
    // This line is already in sight, so placing the caret doesn't scroll, and the single line of
    // scrolling comes from the key.
    v->setCaret({top, 0});
    QTest::keyClick(v.get(), Qt::Key_Up);
    EXPECT_EQ(v->firstVisibleLine(), top - 1);

    QTest::keyClick(v.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->caret(), (TextPos{0, 0}));
    EXPECT_EQ(v->firstVisibleLine(), 0);
}

TEST(ReportView, TheWheelScrollsWithoutMovingTheCaret) {
    auto v = viewOf(numberedLines(200));
    // An angle of -120 is one notch of a common wheel, turned towards the user. The event goes to
    // the viewport, which is where a scroll area receives its wheel events.
    QWheelEvent down(QPointF(50, 50), QPointF(v->viewport()->mapToGlobal(QPoint(50, 50))), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v->viewport(), &down);
    EXPECT_GT(v->firstVisibleLine(), 0);
    EXPECT_EQ(v->caret(), (TextPos{0, 0}));
}

TEST(ReportView, ALongLineScrollsSidewaysAndIsDrawnWhereTheCaretSaysItIs) {
    // A mark at column 300, far past the right edge, on an otherwise blank line.
    const QString line = QString(300, QLatin1Char(' ')) + QStringLiteral("#") + QString(20, ' ');
    auto v = viewOf(QStringLiteral("short\r\n") + line);
    ASSERT_GT(300 * v->cellWidth(), v->viewport()->width());
    EXPECT_EQ(v->horizontalOffset(), 0);

    // The grid matches the font's own advances, so cells and glyphs line up far along a line.
    const QFontMetricsF fm(v->font());
    // One pixel of tolerance over 300 cells leaves no room for a rounded cell width: a width of
    // 7.15 cut to 7 would be 45 pixels off by column 300.
    EXPECT_NEAR(v->pointAt({1, 300}).x() - v->pointAt({1, 0}).x(),
                fm.horizontalAdvance(line.left(300)), 1.0);

    v->setCaret({1, 300});
    QTest::keyClick(v.get(), Qt::Key_Right);
    EXPECT_GT(v->horizontalOffset(), 0);
    // pointAt() takes the sideways scroll into account, so this is where the mark is now. The two
    // assertions make sure its whole cell is in the picture before its pixels are read.
    const QPointF mark = v->pointAt({1, 300});
    ASSERT_GE(mark.x(), 0);
    ASSERT_LT(mark.x() + v->cellWidth(), v->viewport()->width());

    // Something is drawn in the mark's cell and nothing in the blank cell before it.
    v->clearFocus(); // no caret in the picture
    const QImage img = v->viewport()->grab().toImage();
    EXPECT_TRUE(inked(*v, img, {1, 300}));
    EXPECT_FALSE(inked(*v, img, {1, 298}));

    // The key is sent straight to the view, so it works although the focus was given up. Going to
    // column 0 has to scroll all the way back.
    QTest::keyClick(v.get(), Qt::Key_Home);
    EXPECT_EQ(v->horizontalOffset(), 0);
}

// Blanks are selected because no glyph covers their cells, so the pixel in the middle of one can
// be compared with the exact colour. Column 6, the "d", lies outside the selection.
TEST(ReportView, TheSelectionIsDrawnInTheHighlightColour) {
    auto v = viewOf(QStringLiteral("ab   cd"));
    v->setCaret({0, 2});
    v->setCaret({0, 5}, true); // the three blanks
    v->clearFocus();
    const QImage img = v->viewport()->grab().toImage();
    const QColor highlight = v->palette().color(QPalette::Highlight);
    EXPECT_EQ(img.pixelColor(cellCentre(*v, {0, 3})), highlight);
    EXPECT_NE(img.pixelColor(cellCentre(*v, {0, 6})), highlight);
}

// The text has to match in full, including the & that marks the shortcut letter. A missing action
// gives null, so callers have to check before they use the result.
QAction* actionOf(QMenu* m, const char* text) {
    for (QAction* a : m->actions())
        if (a->text() == QLatin1String(text))
            return a;
    return nullptr;
}

TEST(ReportView, ContextMenuCopiesAndSelectsAll) {
    auto v = viewOf(QStringLiteral("COFFEE\r\nTEA"));
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    {
        // The caller owns the menu, which has no parent here. It is built anew after the selection
        // changes, so that the enabled state read from it belongs to the current selection.
        std::unique_ptr<QMenu> menu(v->createContextMenu(nullptr));
        QAction* copy = actionOf(menu.get(), "&Copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->isEnabled()); // nothing selected yet
        QAction* all = actionOf(menu.get(), "Select &All");
        ASSERT_NE(all, nullptr);
        all->trigger();
    }
    EXPECT_EQ(v->selectedText(), "COFFEE\nTEA");
    std::unique_ptr<QMenu> menu(v->createContextMenu(nullptr));
    QAction* copy = actionOf(menu.get(), "&Copy");
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(clip->text(), "COFFEE\nTEA");
}

TEST(ReportView, ContextMenuEdits) {
    auto v = viewOf(QStringLiteral("COFFEE\r\nTEA"));
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    const char* const edits[] = {"&Undo", "Cu&t", "&Paste", "&Delete"};
    // Which of them the menu offers: nothing selected, nothing to paste, nothing done.
    auto offered = [&] {
        std::unique_ptr<QMenu> menu(v->createContextMenu(nullptr));
        QStringList on;
        for (const char* name : edits) {
            QAction* a = actionOf(menu.get(), name);
            if (!a)
                ADD_FAILURE() << name << " is missing";
            else if (a->isEnabled())
                on << name;
        }
        return on;
    };
    auto trigger = [&](const char* name) {
        std::unique_ptr<QMenu> menu(v->createContextMenu(nullptr));
        actionOf(menu.get(), name)->trigger();
    };
    // Paste is off here because the clipboard was cleared above; text left by another test would
    // turn it on.
    EXPECT_EQ(offered(), QStringList());

    v->setCaret({0, 1});
    v->setCaret({0, 3}, true);
    EXPECT_EQ(offered(), QStringList({"Cu&t", "&Delete"}));
    trigger("Cu&t");
    EXPECT_EQ(v->toPlainText(), "CFEE\nTEA");
    EXPECT_EQ(clip->text(), "OF");
    // The cut used up the selection, which turns Cut and Delete off, and left something to undo
    // and to paste.
    EXPECT_EQ(offered(), QStringList({"&Undo", "&Paste"}));

    v->setCaret({1, 3});
    trigger("&Paste");
    EXPECT_EQ(v->toPlainText(), "CFEE\nTEAOF");
    v->setCaret({1, 0});
    v->setCaret({1, 2}, true);
    trigger("&Delete");
    EXPECT_EQ(v->toPlainText(), "CFEE\nAOF");
    trigger("&Undo");
    EXPECT_EQ(v->toPlainText(), "CFEE\nTEAOF");
    // Undo brings back the selection along with the text, as it does from the keyboard.
    EXPECT_EQ(v->selectedText(), "TE");
}

} // namespace

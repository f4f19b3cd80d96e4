#include "dialogs/ReportView.h"
#include "dialogs/NamedFont.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using dialogs::ReportView;
using dialogs::TextPos;

namespace dialogs {
inline void PrintTo(const TextPos& p, std::ostream* os) {
    *os << "(" << p.line << "," << p.column << ")";
}
} // namespace dialogs

namespace {

// A view of the warnings window's size and font, shown, with the focus.
std::unique_ptr<ReportView> viewOf(QString text) {
    auto v = std::make_unique<ReportView>();
    v->setFont(dialogs::namedFont(QStringLiteral("Consolas"), 13, false, true));
    v->resize(605, 247);
    v->setPlainText(std::move(text));
    v->show();
    v->activateWindow();
    v->setFocus();
    return v;
}

QString numberedLines(int n) {
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("row %1\r\n").arg(i);
    return s + QStringLiteral("last");
}

// The middle of a place's cell, in the viewport.
QPoint cellCentre(const ReportView& v, TextPos p) {
    return (v.pointAt(p) + QPointF(v.cellWidth() / 2, v.lineHeight() / 2.0)).toPoint();
}

TEST(ReportView, KeyboardSelectionAndCopy) {
    auto v = viewOf(QStringLiteral("Hot Drinks\r\nCOFFEE\r\nTEA"));
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();

    for (int i = 0; i < 3; ++i)
        QTest::keyClick(v.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(v->selectedText(), "Hot");
    QTest::keyClick(v.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot");

    QTest::keyClick(v.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(v->selectedText(), "Hot Drinks\nCOF");
    QTest::keyClick(v.get(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot Drinks\nCOF");

    // A move without Shift drops the selection; copying nothing leaves the clipboard alone.
    QTest::keyClick(v.get(), Qt::Key_Left);
    EXPECT_FALSE(v->hasSelection());
    EXPECT_EQ(v->caret(), (TextPos{1, 2}));
    QTest::keyClick(v.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot Drinks\nCOF");

    QTest::keyClick(v.get(), Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(v->selectedText(), "FFEE\nTEA");
    QTest::keyClick(v.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), "Hot Drinks\nCOFFEE\nTEA");
}

TEST(ReportView, ItIsReadOnlyAndLeavesOtherKeysToTheWindow) {
    const QString text = QStringLiteral("COFFEE\r\nTEA");
    auto v = viewOf(text);
    QTest::keyClicks(v.get(), QStringLiteral("typed"));
    QTest::keyClick(v.get(), Qt::Key_Backspace);
    QTest::keyClick(v.get(), Qt::Key_Delete);
    EXPECT_EQ(v->toPlainText(), "COFFEE\nTEA");
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_A}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(v.get(), &e);
        EXPECT_FALSE(e.isAccepted()) << key;
    }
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
    ASSERT_GT(page, 5);
    const qsizetype lines = v->text().lineCount();
    ASSERT_EQ(lines, rows + 1);

    QTest::keyClick(v.get(), Qt::Key_PageDown);
    EXPECT_EQ(v->caret().line, page);
    EXPECT_EQ(v->firstVisibleLine(), page);

    QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->caret(), (TextPos{lines - 1, 4}));
    EXPECT_EQ(v->firstVisibleLine(), lines - page);

    QTest::keyClick(v.get(), Qt::Key_PageUp);
    EXPECT_EQ(v->caret().line, lines - 1 - page);
    EXPECT_EQ(v->firstVisibleLine(), lines - 2 * page);

    // Up from the top line in sight scrolls by one line.
    const qsizetype top = v->firstVisibleLine();
    v->setCaret({top, 0});
    QTest::keyClick(v.get(), Qt::Key_Up);
    EXPECT_EQ(v->firstVisibleLine(), top - 1);

    QTest::keyClick(v.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->caret(), (TextPos{0, 0}));
    EXPECT_EQ(v->firstVisibleLine(), 0);
}

TEST(ReportView, TheWheelScrollsWithoutMovingTheCaret) {
    auto v = viewOf(numberedLines(200));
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
    EXPECT_NEAR(v->pointAt({1, 300}).x() - v->pointAt({1, 0}).x(),
                fm.horizontalAdvance(line.left(300)), 1.0);

    v->setCaret({1, 300});
    QTest::keyClick(v.get(), Qt::Key_Right);
    EXPECT_GT(v->horizontalOffset(), 0);
    const QPointF mark = v->pointAt({1, 300});
    ASSERT_GE(mark.x(), 0);
    ASSERT_LT(mark.x() + v->cellWidth(), v->viewport()->width());

    // Something is drawn in the mark's cell and nothing in the blank cell before it.
    v->clearFocus(); // no caret in the picture
    const QImage img = v->viewport()->grab().toImage();
    const QColor ground = img.pixelColor(2, 2);
    auto inked = [&](TextPos p) {
        const QPointF at = v->pointAt(p);
        for (int y = int(at.y()); y < int(at.y()) + v->lineHeight(); ++y)
            for (int x = int(at.x()) + 1; x < int(at.x() + v->cellWidth()) - 1; ++x)
                if (img.pixelColor(x, y) != ground)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked({1, 300}));
    EXPECT_FALSE(inked({1, 298}));

    QTest::keyClick(v.get(), Qt::Key_Home);
    EXPECT_EQ(v->horizontalOffset(), 0);
}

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

TEST(ReportView, ContextMenuCopiesAndSelectsAll) {
    auto v = viewOf(QStringLiteral("COFFEE\r\nTEA"));
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    auto actionOf = [](QMenu* m, const char* text) -> QAction* {
        for (QAction* a : m->actions())
            if (a->text() == QLatin1String(text))
                return a;
        return nullptr;
    };
    {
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

} // namespace

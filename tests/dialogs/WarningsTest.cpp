/*
 * Drives the Warnings window through ShowWarnings, which returns only after the window has closed.
 * The work on the window therefore sits in a ModalDriver callback that runs while it is open and
 * ends by closing it; what the callback saw is kept in local variables for checks after run().
 * Where hadToClose() is expected to be false, the test's own click, key or close() must have ended
 * the window. The tests cover layout, line splitting, editing, keys and the window's lifetime.
 */
#include "dialogs/ReportView.h"
#include "dialogs/fm_warnings.h"

#include "testsupport/gui/ModalDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using fm_warnings::TfmWarnings;
using testsupport::ModalDriver;

namespace {

// Gives null for a window of another class.
TfmWarnings* asWarnings(QWidget* w) {
    return qobject_cast<TfmWarnings*>(w);
}

TEST(WarningsWindow, GeometryAndSettings) {
    ModalDriver driver([](QWidget* w) {
        TfmWarnings* f = asWarnings(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Warnings");
        EXPECT_EQ(f->size(), QSize(713, 384));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        EXPECT_EQ(f->minimumSize(), f->maximumSize());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // QRect::center() rounds to whole pixels, so an offset of one pixel still counts as
        // centred.
        EXPECT_LE(std::abs(f->geometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(f->geometry().center().y() - screen.center().y()), 1);
        EXPECT_TRUE(f->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(f->windowFlags() & Qt::WindowMinimizeButtonHint);

        EXPECT_EQ(f->lb1->geometry(), QRect(80, 16, 505, 42));
        EXPECT_FALSE(f->lb1->wordWrap());
        EXPECT_EQ(f->lb1->font().pixelSize(), 15);

        // The text area and the button share a right edge: 80 + 605 and 580 + 105 are both 685.
        EXPECT_EQ(f->Memo1->geometry(), QRect(80, 64, 605, 247));
        EXPECT_EQ(f->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(f->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(f->Memo1->font().pixelSize(), 13);
        EXPECT_TRUE(QFontInfo(f->Memo1->font()).fixedPitch());
        EXPECT_EQ(f->focusWidget(), f->Memo1);
        // The two stops form a ring, text to button and back, so Tab reaches no other widget.
        EXPECT_EQ(testsupport::nextTabStop(f->Memo1), f->LMDButton1);
        EXPECT_EQ(testsupport::nextTabStop(f->LMDButton1), f->Memo1);

        EXPECT_EQ(f->LMDButton1->geometry(), QRect(580, 326, 105, 41));
        EXPECT_EQ(f->LMDButton1->text(), "Close");
        // The button takes the window's 16-pixel font, while the heading and the text have sizes
        // of their own.
        EXPECT_EQ(f->LMDButton1->font(), f->font());
        EXPECT_EQ(f->font().pixelSize(), 16);
        QTest::mouseClick(f->LMDButton1, Qt::LeftButton);
    });
    driver.run([] {
        fm_warnings::ShowWarnings(QStringLiteral("Heading"), QStringLiteral("Text"));
        return 0;
    });
    EXPECT_TRUE(driver.sawWindow());
    EXPECT_FALSE(driver.hadToClose()); // "Close" ended it
}

TEST(WarningsWindow, TextsAndLines) {
    struct Case {
        const char* name;
        QString heading;
        QString text;
        QString shownHeading;
        QStringList lines;
    };
    // A return followed by a line feed is one break, and either one alone is a break too. The
    // report has four breaks and so five lines, the last one empty. An empty text still counts as
    // one empty line, not as none.
    const Case cases[] = {
        {"report",
         "The following products have duplicates\r\nand more",
         "POS Description\r\n\r\nCOFFEE\r\nCOFFEE\r\n",
         "The following products have duplicates\nand more",
         {"POS Description", "", "COFFEE", "COFFEE", ""}},
        {"empty text", "Nothing", "", "Nothing", {""}},
        {"bare line feeds and returns", "a\nb", "one\ntwo\rthree", "a\nb", {"one", "two", "three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString heading;
        QStringList lines;
        ModalDriver driver([&](QWidget* w) {
            TfmWarnings* f = asWarnings(w);
            heading = f->lb1->text();
            for (qsizetype i = 0; i < f->Memo1->text().lineCount(); ++i)
                lines << f->Memo1->text().line(i);
            // Calls the click handler directly, which closes the window without a mouse event.
            f->LMDButton1Click(f->LMDButton1);
        });
        driver.run([&] {
            fm_warnings::ShowWarnings(c.heading, c.text);
            return 0;
        });
        EXPECT_EQ(heading, c.shownHeading);
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(driver.hadToClose());
    }
}

TEST(WarningsWindow, ALongRowRunsPastTheEdgeInsteadOfWrapping) {
    // 204 characters, too many for the text area's width. The space before "end" offers a wrapping
    // view a place to break.
    const QString row = QString(200, QLatin1Char('x')) + QStringLiteral(" end");
    qsizetype lines = 0;
    double rowEnd = 0;
    int viewportWidth = 0, offsetAtEnd = 0;
    ModalDriver driver([&](QWidget* w) {
        TfmWarnings* f = asWarnings(w);
        lines = f->Memo1->text().lineCount();
        viewportWidth = f->Memo1->viewport()->width();
        // The point just behind the last character, at column 204, taken before the End key
        // scrolls the view. The line count alone would not reveal wrapping on screen.
        rowEnd = f->Memo1->pointAt({0, row.size()}).x();
        // The End key brings the row's end into sight.
        QTest::keyClick(f->Memo1, Qt::Key_End);
        // The view has to scroll sideways even though its scroll bars are switched off.
        offsetAtEnd = f->Memo1->horizontalOffset();
        f->close(); // the close box ends it too
    });
    driver.run([&] {
        fm_warnings::ShowWarnings(QStringLiteral("h"), row);
        return 0;
    });
    EXPECT_EQ(lines, 1);
    EXPECT_GT(rowEnd, viewportWidth);
    EXPECT_GT(offsetAtEnd, 0);
    EXPECT_FALSE(driver.hadToClose());
}

TEST(WarningsWindow, EditingTheTextChangesNothingOutsideTheWindow) {
    const QString heading = QStringLiteral("Duplicates");
    const QString report = QStringLiteral("POS Description\r\nCOFFEE\r\nCOFFEE");
    QStringList edited, shownAgain;
    // Shared by both windows below, so the edited and the fresh text are read in the same way.
    auto linesOf = [](TfmWarnings* f) {
        QStringList lines;
        for (qsizetype i = 0; i < f->Memo1->text().lineCount(); ++i)
            lines << f->Memo1->text().line(i);
        return lines;
    };
    ModalDriver driver([&](QWidget* w) {
        TfmWarnings* f = asWarnings(w);
        // The text area has the focus: keys go straight to it.
        QWidget* focused = f->focusWidget();
        // The caret starts at the very beginning, so this gives "note POS Description". Down and
        // Home then lead to the first COFFEE, where Delete takes the C, and End with Backspace
        // takes the last E: "OFFE".
        QTest::keyClicks(focused, QStringLiteral("note "));
        QTest::keyClick(focused, Qt::Key_Down);
        QTest::keyClick(focused, Qt::Key_Home);
        QTest::keyClick(focused, Qt::Key_Delete);
        QTest::keyClick(focused, Qt::Key_End);
        QTest::keyClick(focused, Qt::Key_Backspace);
        QTest::keyClick(focused, Qt::Key_Return);
        // Return has opened an empty line after "OFFE". The pasted "TEA" fills it, and the break
        // that comes with it leaves one empty line before the second COFFEE.
        QGuiApplication::clipboard()->setText(QStringLiteral("TEA\r\n"));
        QTest::keyClick(focused, Qt::Key_V, Qt::ControlModifier);
        edited = linesOf(f);
        f->LMDButton1Click(f->LMDButton1);
    });
    driver.run([&] {
        fm_warnings::ShowWarnings(heading, report);
        return 0;
    });
    EXPECT_EQ(edited, QStringList({"note POS Description", "OFFE", "TEA", "", "COFFEE"}));
    // Copies of a QString share their data until one is written to, so the edits must have gone to
    // the window's own text.
    EXPECT_EQ(report, "POS Description\r\nCOFFEE\r\nCOFFEE");
    EXPECT_EQ(heading, "Duplicates");

    // A new window shows the report as it was handed over.
    ModalDriver again([&](QWidget* w) {
        TfmWarnings* f = asWarnings(w);
        shownAgain = linesOf(f);
        f->LMDButton1Click(f->LMDButton1);
    });
    // Would show the edited lines if a window or its text were kept from one call to the next.
    again.run([&] {
        fm_warnings::ShowWarnings(heading, report);
        return 0;
    });
    EXPECT_EQ(shownAgain, QStringList({"POS Description", "COFFEE", "COFFEE"}));
}

TEST(WarningsWindow, EnterOnTheFocusedCloseButtonClosesIt) {
    // Starts as false, so the test fails if the callback never runs.
    bool openAfterEnterInText = false;
    QString afterEnterInText;
    ModalDriver driver([&](QWidget* w) {
        TfmWarnings* f = asWarnings(w);
        // The caret is in front of "t", so the break goes before it and the text becomes "\nt".
        QTest::keyClick(f->Memo1, Qt::Key_Return); // a new line in the text
        openAfterEnterInText = f->isVisible();
        afterEnterInText = f->Memo1->toPlainText();
        // In the text area Tab moves the focus on and does not insert a tab character.
        QTest::keyClick(f->Memo1, Qt::Key_Tab);
        ASSERT_EQ(f->focusWidget(), f->LMDButton1);
        QTest::keyClick(f->LMDButton1, Qt::Key_Return);
    });
    driver.run([] {
        fm_warnings::ShowWarnings(QStringLiteral("h"), QStringLiteral("t"));
        return 0;
    });
    EXPECT_TRUE(openAfterEnterInText);
    EXPECT_EQ(afterEnterInText, "\nt");
    EXPECT_FALSE(driver.hadToClose()); // Enter on "Close" ended it
}

TEST(WarningsWindow, EscapeDoesNotCloseIt) {
    bool openAfterEscape = false, openAfterEscapeOnButton = false;
    ModalDriver driver([&](QWidget* w) {
        TfmWarnings* f = asWarnings(w);
        // Escape closes a standard Qt dialog. Here it must do nothing, whether the text or the
        // button has the focus.
        QTest::keyClick(f->Memo1, Qt::Key_Escape);
        openAfterEscape = f->isVisible();
        f->LMDButton1->setFocus();
        QTest::keyClick(f->LMDButton1, Qt::Key_Escape);
        openAfterEscapeOnButton = f->isVisible();
        QTest::mouseClick(f->LMDButton1, Qt::LeftButton);
    });
    driver.run([] {
        fm_warnings::ShowWarnings(QStringLiteral("h"), QStringLiteral("t"));
        return 0;
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterEscapeOnButton);
    EXPECT_FALSE(driver.hadToClose()); // "Close" ended it
}

// Without a window manager nobody else turns Alt+F4 into a close: the window does it itself,
// from the text and from "Close"; Ctrl+Alt+F4 is not Alt+F4.
TEST(WarningsWindow, AltF4ClosesItWithoutAWindowManager) {
    struct Case {
        const char* name;
        bool onButton;
        Qt::KeyboardModifiers mods;
        bool closes;
    };
    // Shift beside Alt makes no difference, Ctrl beside Alt does: that row must leave the window
    // open.
    const Case cases[] = {
        {"in the text", false, Qt::AltModifier, true},
        {"on Close", true, Qt::AltModifier, true},
        {"Alt+Shift+F4", false, Qt::AltModifier | Qt::ShiftModifier, true},
        {"Ctrl+Alt+F4", false, Qt::AltModifier | Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true, so a row that expects a close cannot pass unless the callback saw the
        // window gone.
        bool openAfterKey = true;
        ModalDriver driver([&](QWidget* w) {
            TfmWarnings* f = asWarnings(w);
            // The cast gives both branches a common type; the compiler finds none between two
            // unrelated widget classes.
            QWidget* target = c.onButton ? static_cast<QWidget*>(f->LMDButton1) : f->Memo1;
            target->setFocus();
            QTest::keyClick(target, Qt::Key_F4, c.mods);
            // Read after a possible close, so the window object has to live on until ShowWarnings
            // returns.
            openAfterKey = f->isVisible();
            // Still open means the key was ignored, so the button has to end the window.
            if (openAfterKey)
                QTest::mouseClick(f->LMDButton1, Qt::LeftButton);
        });
        driver.run([] {
            fm_warnings::ShowWarnings(QStringLiteral("h"), QStringLiteral("a\r\nb"));
            return 0;
        });
        EXPECT_EQ(!openAfterKey, c.closes);
        EXPECT_FALSE(driver.hadToClose());
    }
}

// How a run hands its report over: the lines moved in, shown as they are.
TEST(WarningsWindow, HandedOverLinesAreShownAsTheyAre) {
    platform::TextLines lines;
    lines.append(u"POS Description     Product Name");
    lines.append(u"");
    // Covers runs of spaces, accented letters, Chinese characters and an emoji that takes two
    // UTF-16 units; none of them may be changed or split.
    lines.append(u"Stra\u00dfe      caf\u00e9   \u6f22\u5b57 \U0001F600");
    QStringList shown;
    ModalDriver driver([&](QWidget* w) {
        const dialogs::ReportText& t = asWarnings(w)->Memo1->text();
        for (qsizetype i = 0; i < t.lineCount(); ++i)
            shown << t.line(i);
        QTest::mouseClick(asWarnings(w)->LMDButton1, Qt::LeftButton);
    });
    driver.run([&] {
        // The lines are moved away here, which is why the expected texts below are written out
        // again and not read from them.
        fm_warnings::ShowWarnings(QStringLiteral("h"), std::move(lines));
        return 0;
    });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("POS Description     Product Name"), QString(),
                                  QString::fromUtf8("Stra\u00dfe      caf\u00e9   "
                                                    "\u6f22\u5b57 \U0001F600")}));
}

TEST(WarningsWindow, TheWindowIsFreedWhenShowWarningsReturns) {
    ModalDriver driver([](QWidget* w) { w->close(); });
    driver.run([] {
        fm_warnings::ShowWarnings(QStringLiteral("h"), QStringLiteral("t"));
        return 0;
    });
    // topLevelWidgets() lists hidden windows too, so one that was closed but not freed would be
    // found here.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfmWarnings*>(w), nullptr);
}

} // namespace

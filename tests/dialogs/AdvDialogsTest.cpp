/*
 * Opens real modal message dialogs and checks their layout, keys, ways of closing, results and the
 * state they leave behind. A test fills in Args, and showDialog runs inside a ModalDriver, whose
 * callback gets the open window, records what it needs and usually ends the dialog. A button gives
 * 100 plus its caption index, a cancelled dialog gives mrCancel, and the DlgInfo and DlgError
 * shortcuts give 1 for their button. The button list, check box and key flags are shared by all
 * dialogs, so the fixture sets them up and clears them around each test. Expected sizes are
 * computed from the fonts and screen in use, so they are not tied to one machine.
 */
#include "dialogs/AdvDialogs.h"

#include "testsupport/gui/ModalDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace AdvDialogs;
using testsupport::ModalDriver;

namespace {

// The defaults describe the smallest ordinary dialog, with one button, an icon and no check box. A
// test changes just the fields it is about.
struct Args {
    QString msg = QStringLiteral("Done");
    QStringList buttons{QStringLiteral("&Ok")};
    std::uint32_t type = IconInformation;
    QString caption = QStringLiteral("Test");
    int btnHeight = 25;
    bool sysMenu = false;
    bool escCancels = false;
    bool altF4 = false;
    // A caption is enough to get a check box; the section, key and value may stay empty.
    QString cbCaption;
    QString cbSection;
    QString cbKey;
    int cbValue = 0;
};

// Does not return until the dialog is closed, so it has to run inside a driver that can act on the
// open window.
int showDialog(const Args& a) {
    return CreateAdvMsgDialog(a.msg, a.buttons, a.type, a.caption, a.btnHeight, a.sysMenu,
                              a.escCancels, a.altF4, a.cbCaption, a.cbSection, a.cbKey, a.cbValue);
}

TMessageForm* asForm(QWidget* w) {
    return qobject_cast<TMessageForm*>(w);
}

// Buttons by caption index (the list holds them in creation order, the last caption first).
QList<QPushButton*> buttonsByCaption() {
    // Reverses a copy, so the shared list keeps its creation order.
    QList<QPushButton*> list = ButtonList();
    std::reverse(list.begin(), list.end());
    return list;
}

// Larger than a text in these tests, so measuring in a rectangle of this size neither wraps nor
// clips.
constexpr int kBig = 1 << 20;

// Size of a text in a font, unwrapped or wrapped at a width.
QSize textSize(const QFont& font, const QString& text, int wrapWidth = 0) {
    const QFontMetrics fm(font);
    // Without a wrap width, only the line breaks in the text itself start a new line.
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (wrapWidth > 0)
        flags |= Qt::TextWordWrap;
    return fm.boundingRect(QRect(0, 0, wrapWidth > 0 ? wrapWidth : kBig, kBig), flags, text).size();
}

int oneLineHeight(const QFont& font) {
    return textSize(font, QStringLiteral("Xg")).height();
}

// The widest text left unwrapped: half the primary screen plus 100, so 1060 on a screen 1920 wide.
// Longer text is wrapped 20 pixels narrower, at 1040.
int wrapLimit() {
    return QGuiApplication::primaryScreen()->geometry().width() / 2 + 100;
}

// A layout observed on the open dialog.
struct Layout {
    QSize client;
    QRect strip;
    QRect main;
    QRect label;
    QRect image;
    bool hasIcon = false;
    QList<QRect> buttons; // by caption index
    QFont labelFont;
    QFont formFont;
    QString labelText;
};

Layout observe(QWidget* w) {
    Layout l;
    TMessageForm* f = asForm(w);
    // A window of another kind gives an empty layout, which then fails the caller's checks instead
    // of crashing here.
    if (!f)
        return l;
    l.client = f->size();
    l.strip = f->pnButtons->geometry();
    l.main = f->pnMain->geometry();
    l.label = f->MsgLabel->geometry();
    l.image = f->image->geometry();
    // Judged by the pixmap, because the image keeps a size even when the dialog has no icon.
    l.hasIcon = !f->image->pixmap().isNull();
    // A missing button gives an empty rectangle, so that the indexes still match the captions.
    for (QPushButton* b : buttonsByCaption())
        l.buttons << (b ? b->geometry() : QRect());
    l.labelFont = f->MsgLabel->font();
    l.formFont = f->font();
    l.labelText = f->MsgLabel->text();
    return l;
}

// Opens the dialog, records its layout and closes it with its first button.
Layout layoutOf(const Args& a, int* result = nullptr) {
    Layout l;
    ModalDriver driver([&](QWidget* w) {
        // Copied while the dialog is open, since its widgets are freed with it.
        l = observe(w);
        if (!ButtonList().isEmpty())
            QTest::mouseClick(buttonsByCaption().first(), Qt::LeftButton);
    });
    const int r = driver.run([&] { return showDialog(a); });
    EXPECT_TRUE(driver.sawWindow());
    // Shows that the click ended the dialog and the driver did not have to.
    EXPECT_FALSE(driver.hadToClose());
    if (result)
        *result = r;
    return l;
}

class AdvDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        initialization();
        // This name is what a dialog with an empty caption shows as its title.
        QApplication::setApplicationDisplayName(QStringLiteral("Vellicor Test"));
    }
    void TearDown() override {
        // A hook may refer to local variables of the test that set it, so it must not stay for the
        // next one.
        SetBeforeShowHook({});
        finalization();
    }
};

// ---- Layout ---------------------------------------------------------------------------------

TEST_F(AdvDialogsTest, OneWordWithOneButtonAndIconHasTheMinimumClientSize) {
    int result = 0;
    const Layout l = layoutOf(Args{}, &result);
    EXPECT_EQ(l.client, QSize(220, 120));
    EXPECT_EQ(result, 100);

    // Icon at 10, centred on y = 32; text 15 to its right, centred on the same line.
    EXPECT_TRUE(l.hasIcon);
    // The top of 16 plus half of the 32-pixel icon puts its centre at 32.
    EXPECT_EQ(l.image, QRect(10, 16, 32, 32));
    const QSize text = textSize(l.labelFont, QStringLiteral("Done"));
    EXPECT_EQ(l.label.size(), text);
    EXPECT_EQ(l.label.left(), 32 + 10 + 15);
    // Centres the text on the same line: a height of 16 gives 14 - 8 + 18 = 24, and its middle is
    // at 32.
    EXPECT_EQ(l.label.top(), 28 / 2 - text.height() / 2 + 18);

    // "&Ok" is narrower than the minimum: one 75-pixel button, 10 from the strip's right edge.
    const int w = std::max(75, QFontMetrics(l.formFont).horizontalAdvance("&Ok") + 8);
    ASSERT_EQ(l.buttons.size(), 1);
    EXPECT_EQ(l.buttons[0], QRect(l.strip.width() - 10 - w, 10, w, 25));
    EXPECT_EQ(l.strip.height(), 45);
    // QRect::bottom() is the last row inside the rectangle, so height - 2 leaves one row free
    // below the strip.
    EXPECT_EQ(l.strip.bottom(), l.client.height() - 2); // inside pnBack's one-pixel bevel
    EXPECT_EQ(l.main.bottom() + 1, l.strip.top());
}

TEST_F(AdvDialogsTest, TextWiderThanTheWrapLimitWrapsAtTheWrapWidth) {
    const int limit = wrapLimit();
    // The font is taken from an open dialog, so that the test measures with the one the label
    // really uses.
    const QFont font = layoutOf(Args{}).labelFont;
    QString msg;
    // Adds words until the text is just past the limit, whatever the font and screen.
    while (textSize(font, msg).width() <= limit)
        msg += QStringLiteral("lorem ipsum ");
    msg = msg.trimmed();

    Args a;
    a.msg = msg;
    const Layout l = layoutOf(a);
    EXPECT_EQ(l.label.width(), limit - 20);
    EXPECT_EQ(l.label.height(), textSize(font, msg, limit - 20).height());
    // Makes sure the text really takes more than one line; the height check before it would also
    // hold for a single one.
    EXPECT_GE(l.label.height(), 2 * oneLineHeight(font));
    EXPECT_EQ(l.label.top(), 18);
    EXPECT_EQ(l.image.top(), 18);
    // Icon of 32, gaps of 10 and 15 around it, the text, and 10 at the right. With a limit of 1060
    // this is 57 + 1040 + 10 = 1107.
    EXPECT_EQ(l.client.width(), 32 + 25 + (limit - 20) + 10);
    EXPECT_EQ(l.client.height(), std::max(120, l.label.height() + 25 + 67));
}

TEST_F(AdvDialogsTest, TextBetweenTheWrapWidthAndTheWrapLimitStaysOnOneLine) {
    const int limit = wrapLimit();
    const QFont font = layoutOf(Args{}).labelFont;
    QString msg = QStringLiteral("x");
    // Grows by one narrow letter at a time to land in the 20 pixels between the wrap width and the
    // limit. A whole word could jump over them.
    while (textSize(font, msg).width() <= limit - 20)
        msg += QLatin1Char('x');
    // Stops the test if the font's letter was too wide for that, as the text would then rightly
    // wrap.
    ASSERT_LE(textSize(font, msg).width(), limit);

    Args a;
    a.msg = msg;
    const Layout l = layoutOf(a);
    EXPECT_EQ(l.label.size(), textSize(font, msg));
    EXPECT_EQ(l.label.height(), oneLineHeight(font));
    EXPECT_EQ(l.client.width(), 32 + 25 + l.label.width() + 10);
}

TEST_F(AdvDialogsTest, TallerTextPutsTextAndIconAtTheSameTop) {
    Args a;
    a.msg = QStringLiteral("First line\r\nSecond line\r\nThird line");
    a.btnHeight = 30;
    const Layout l = layoutOf(a);
    EXPECT_EQ(
        l.label.height(),
        textSize(l.labelFont, QStringLiteral("First line\nSecond line\nThird line")).height());
    // From this height on the text is no longer centred on the icon. The centring sum gives 14 -
    // 14 + 18 = 18 at 28 pixels, the fixed top checked next.
    EXPECT_GE(l.label.height(), 28);
    EXPECT_EQ(l.label.top(), 18);
    EXPECT_EQ(l.image.top(), 18);
    // Height: text + buttons + 67 once that exceeds the minimum.
    EXPECT_EQ(l.client.height(), std::max(120, l.label.height() + 30 + 67));
    EXPECT_EQ(l.buttons[0].height(), 30);
}

TEST_F(AdvDialogsTest, IconKindsAndTextPlacement) {
    struct Case {
        std::uint32_t type;
        bool icon;
        int imageWidth; // as the image sizes itself
        int labelLeft;
    };
    const Case cases[] = {
        {IconError, true, 32, 57},   {IconQuestion, true, 32, 57},
        {IconWarning, true, 32, 57}, {IconInformation, true, 32, 57},
        {IconNone, false, 32, 10}, // no icon: the image keeps its designed size, unused
        {0x50, false, 0, 25},      // an unknown kind loads nothing: an empty image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Args a;
        a.type = c.type;
        const Layout l = layoutOf(a);
        EXPECT_EQ(l.hasIcon, c.icon);
        EXPECT_EQ(l.image.width(), c.imageWidth);
        EXPECT_EQ(l.label.left(), c.labelLeft);
        if (c.icon) {
            EXPECT_EQ(l.image.size(), QSize(32, 32));
        }
        // The 35 is made of the 10 and 15 around the image and 10 after the text. An unknown kind
        // has an image of width 0 but keeps these gaps, so its text starts at 25. Without an icon
        // kind there is just 10 on either side.
        const int content = c.type ? l.image.width() + 35 + l.label.width() : l.label.width() + 20;
        EXPECT_EQ(l.client.width(), std::max(220, content));
    }
}

TEST_F(AdvDialogsTest, ThreeCaptionsAreRightAlignedWithResultsAndTabOrderLeftToRight) {
    Args a;
    a.buttons = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // Opens the dialog once per button, as a click ends it, and expects 100, 101 and 102.
    for (int pick = 0; pick < 3; ++pick) {
        SCOPED_TRACE(pick);
        Layout l;
        QStringList texts;
        bool focusOnFirst = false, tabAToB = false, tabBToC = false;
        ModalDriver driver([&](QWidget* w) {
            l = observe(w);
            const QList<QPushButton*> byCaption = buttonsByCaption();
            for (QPushButton* b : byCaption)
                texts << b->text();
            focusOnFirst = w->focusWidget() == byCaption[0];
            tabAToB = testsupport::nextTabStop(byCaption[0]) == byCaption[1];
            tabBToC = testsupport::nextTabStop(byCaption[1]) == byCaption[2];
            QTest::mouseClick(byCaption[pick], Qt::LeftButton);
        });
        const int result = driver.run([&] { return showDialog(a); });
        EXPECT_EQ(result, 100 + pick);

        ASSERT_EQ(l.buttons.size(), 3);
        const int w = 75;
        // right() is the last column inside the button, hence the + 1. With 75-pixel buttons, C
        // starts 85 before the strip's right edge, B 167 and A 249.
        EXPECT_EQ(l.buttons[2].right() + 1, l.strip.width() - 10); // C at the right
        EXPECT_EQ(l.buttons[1].right() + 1 + 7, l.buttons[2].left());
        EXPECT_EQ(l.buttons[0].right() + 1 + 7, l.buttons[1].left());
        for (const QRect& r : l.buttons)
            EXPECT_EQ(r.width(), w);
        EXPECT_EQ(texts, a.buttons);
        EXPECT_TRUE(focusOnFirst);
        EXPECT_TRUE(tabAToB);
        EXPECT_TRUE(tabBToC);
    }
}

TEST_F(AdvDialogsTest, TabMovesTheFocusLeftToRight) {
    Args a;
    a.buttons = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QStringList visited;
    ModalDriver driver([&](QWidget* w) {
        // Notes the focused button before each Tab. The third Tab goes from C back to A, which is
        // why the result below is 100.
        for (int i = 0; i < 3; ++i) {
            QWidget* f = w->focusWidget();
            visited << (qobject_cast<QPushButton*>(f) ? qobject_cast<QPushButton*>(f)->text()
                                                      : QStringLiteral("?"));
            QTest::keyClick(f, Qt::Key_Tab);
        }
        // Enter presses the focused button (A again after wrapping round).
        QTest::keyClick(w->focusWidget(), Qt::Key_Return);
    });
    const int result = driver.run([&] { return showDialog(a); });
    EXPECT_EQ(visited, QStringList({"A", "B", "C"}));
    EXPECT_EQ(result, 100);
    EXPECT_FALSE(driver.hadToClose());
}

TEST_F(AdvDialogsTest, AWideCaptionWidensEveryButtonAndTheRow) {
    Args a;
    a.buttons = {QStringLiteral("&Ok"), QStringLiteral("Synchronise every till &now"),
                 QStringLiteral("&Cancel"), QStringLiteral("&Help")};
    const Layout l = layoutOf(a);
    const QFontMetrics fm(l.formFont);
    // The caption is measured with its ampersand, although the button does not show it.
    const int w = fm.horizontalAdvance(a.buttons[1]) + 8;
    // At 75 or less the minimum width would apply, and the test would show nothing about wide
    // captions.
    ASSERT_GT(w, 75);
    ASSERT_EQ(l.buttons.size(), 4);
    for (const QRect& r : l.buttons)
        EXPECT_EQ(r.width(), w);
    // The row decides the width: n x (W + 7) + 13.
    EXPECT_EQ(l.client.width(), std::max(220, 4 * (w + 7) + 13));
    EXPECT_EQ(l.buttons[3].right() + 1, l.strip.width() - 10);
    EXPECT_EQ(l.buttons[0].left(), l.strip.width() - 10 - 4 * w - 3 * 7);
}

TEST_F(AdvDialogsTest, ACheckBoxAddsThirtyTwoPixelsAndIsOnlyRecorded) {
    Args plain;
    plain.msg = QStringLiteral("Delete the old layout?");
    const Layout without = layoutOf(plain);

    Args a = plain;
    a.cbCaption = QStringLiteral("Do not ask again");
    a.cbSection = QStringLiteral("Dialogs\\Layout");
    a.cbKey = QStringLiteral("AskDelete");
    // A negative value shows that the number is passed on as it is.
    a.cbValue = -7;
    QRect box, main;
    int clientWidth = 0, labelLeft = 0;
    QString section, key;
    int value = 0;
    bool listed = false;
    ModalDriver driver([&](QWidget* w) {
        TMessageForm* f = asForm(w);
        QCheckBox* cb = CheckBox();
        // Leaves just this callback on failure, before the pointer is used; the driver then has to
        // end the dialog.
        ASSERT_NE(cb, nullptr);
        listed = cb->parentWidget() == f->pnMain;
        box = cb->geometry();
        main = f->pnMain->geometry();
        clientWidth = f->width();
        labelLeft = f->MsgLabel->x();
        section = f->pbCbRegSection;
        key = f->pbCbRegKey;
        value = f->pbCbRegValue;
        EXPECT_EQ(w->focusWidget(), cb); // the message area comes first in tab order
        // The box reaches to the window's edge, but a QCheckBox reacts on its indicator and text
        // alone, so the click is aimed near the left end.
        QTest::mouseClick(cb, Qt::LeftButton, {}, QPoint(5, cb->height() / 2));
        EXPECT_TRUE(cb->isChecked());
        QTest::mouseClick(buttonsByCaption().first(), Qt::LeftButton);
    });
    const int result = driver.run([&] { return showDialog(a); });
    EXPECT_EQ(result, 100); // the tick changes nothing
    EXPECT_TRUE(listed);
    EXPECT_EQ(main.height() + 0, without.main.height() + 32);
    EXPECT_EQ(clientWidth, without.client.width());
    EXPECT_EQ(box.left(), labelLeft);
    EXPECT_EQ(box.width(), clientWidth - labelLeft);
    // Eight pixels stay free below the box.
    EXPECT_EQ(main.height() - (box.bottom() + 1), 8);
    EXPECT_EQ(section, a.cbSection);
    EXPECT_EQ(key, a.cbKey);
    EXPECT_EQ(value, -7);
    // The accessor gives null after the form is gone, not a pointer to a deleted box.
    EXPECT_EQ(CheckBox(), nullptr); // freed with its form
}

TEST_F(AdvDialogsTest, OneTrailingLineBreakIsDropped) {
    struct Case {
        QString msg;
        QString shown;
    };
    // One CR LF or lone CR is taken off the end, and the CR LF pairs that remain become LF.
    // "Finished\r\n\r\n" thus keeps one line break. A final LF alone is not dropped, so the
    // removal has to see the text before the conversion.
    const Case cases[] = {
        {"Finished\r\n", "Finished"},
        {"Finished\r\n\r\n", "Finished\n"},
        {"\r", ""},
        {"", ""},
        {"\r\n", ""},
        {"Two\r\nlines", "Two\nlines"},
        {"Ends in LF\n", "Ends in LF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg.toStdString());
        Args a;
        a.msg = c.msg;
        const Layout l = layoutOf(a);
        EXPECT_EQ(l.labelText, c.shown);
        // An empty message still takes one line, as a blank.
        const QString measured = c.shown.isEmpty() ? QStringLiteral(" ") : c.shown;
        EXPECT_EQ(l.label.size(), textSize(l.labelFont, measured));
    }
}

TEST_F(AdvDialogsTest, AnAmpersandInTheMessageIsShownAsIs) {
    Args a;
    a.msg = QStringLiteral("Salt && Pepper & Co");
    ModalDriver driver([&](QWidget* w) {
        QLabel* label = asForm(w)->MsgLabel;
        EXPECT_EQ(label->text(), a.msg);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // QLabel treats an ampersand as a shortcut mark when it has a buddy, so there must be none
        // for the text to show unchanged.
        EXPECT_EQ(label->buddy(), nullptr);
        // The double ampersand would make the label narrower if it were shown as one.
        EXPECT_EQ(label->size(), textSize(label->font(), a.msg));
    });
    driver.run([&] { return showDialog(a); });
    EXPECT_TRUE(driver.sawWindow());
}

TEST_F(AdvDialogsTest, WindowSettings) {
    struct Case {
        bool sysMenu;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.sysMenu);
        Args a;
        a.sysMenu = c.sysMenu;
        a.caption = QStringLiteral("Own & title");
        ModalDriver driver([&](QWidget* w) {
            const Qt::WindowFlags flags = w->windowFlags();
            EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
            // The close box and the system menu come and go together with the one flag.
            EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.sysMenu);
            EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), c.sysMenu);
            EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
            EXPECT_TRUE(w->isModal());
            EXPECT_EQ(w->windowTitle(), a.caption);
            EXPECT_EQ(w->minimumSize(), w->maximumSize()); // fixed size
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // One pixel of tolerance, because the centre of an even size falls between two pixels
            // and is rounded.
            EXPECT_LE(std::abs(w->geometry().center().x() - screen.center().x()), 1);
            EXPECT_LE(std::abs(w->geometry().center().y() - screen.center().y()), 1);
            for (QPushButton* b : buttonsByCaption()) {
                // With no default button, Enter acts on the button that has the focus.
                EXPECT_FALSE(b->isDefault());
                EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
                EXPECT_EQ(b->font(), asForm(w)->font());
            }
            const QFont lf = asForm(w)->MsgLabel->font();
            EXPECT_EQ(lf.pixelSize(), 13);
            EXPECT_TRUE(lf.bold());
            EXPECT_EQ(asForm(w)->MsgLabel->palette().color(QPalette::WindowText),
                      QColor(0, 91, 191));
            EXPECT_EQ(asForm(w)->font().pixelSize(), 11);
        });
        driver.run([&] { return showDialog(a); });
        EXPECT_TRUE(driver.sawWindow());
    }
}

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(AdvDialogsTest, EscapeAndAltF4FollowTheirFlags) {
    struct Case {
        const char* name;
        bool escCancels;
        bool allowAltF4;
        int key;
        Qt::KeyboardModifiers mods;
        bool closes; // the key alone ends the dialog (with result 2)
    };
    // The filter takes Alt+F4 with no further modifier. Alt+Shift+F4 passes it and closes the
    // dialog even when Alt+F4 is not allowed; Ctrl+Alt+F4 passes it too but closes nothing.
    const Case cases[] = {
        {"Escape ignored", false, false, Qt::Key_Escape, Qt::NoModifier, false},
        {"Escape cancels", true, false, Qt::Key_Escape, Qt::NoModifier, true},
        {"Alt+F4 discarded", false, false, Qt::Key_F4, Qt::AltModifier, false},
        {"Alt+F4 allowed", false, true, Qt::Key_F4, Qt::AltModifier, true},
        {"Alt+Shift+F4 left alone", false, false, Qt::Key_F4, Qt::AltModifier | Qt::ShiftModifier,
         true},
        {"Ctrl+Alt+F4 left alone", false, false, Qt::Key_F4, Qt::AltModifier | Qt::ControlModifier,
         false},
        {"F4 alone", true, false, Qt::Key_F4, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args a;
        a.escCancels = c.escCancels;
        a.altF4 = c.allowAltF4;
        bool openAfterKey = false;
        ModalDriver driver([&](QWidget* w) {
            QTest::keyClick(w->focusWidget(), Qt::Key(c.key), c.mods);
            openAfterKey = w->isVisible();
            // If the key did nothing, the button ends the dialog with 100, so the result also
            // tells which of the two closed it.
            if (openAfterKey)
                QTest::mouseClick(buttonsByCaption().first(), Qt::LeftButton);
        });
        const int result = driver.run([&] { return showDialog(a); });
        EXPECT_EQ(!openAfterKey, c.closes);
        EXPECT_EQ(result, c.closes ? mrCancel : 100);
        EXPECT_FALSE(driver.hadToClose());
        // The flags are read after the dialog has closed: they keep the values of the latest call.
        EXPECT_EQ(EscCancelsFlag(), c.escCancels);
        EXPECT_EQ(AllowAltF4Flag(), c.allowAltF4);
    }
}

// The handler takes the key by reference and sets it to 0 to discard it. The keypad modifier does
// not count as a difference, while Shift and Ctrl do.
TEST_F(AdvDialogsTest, KeyHandlerClearsOnlyExactAltF4) {
    struct Case {
        bool allowAltF4;
        int key;
        Qt::KeyboardModifiers mods;
        int after;
    };
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Case cases[] = {
        {false, Qt::Key_F4, alt, 0},
        {false, Qt::Key_F4, alt | Qt::KeypadModifier, 0},
        {false, Qt::Key_F4, alt | Qt::ShiftModifier, Qt::Key_F4},
        {false, Qt::Key_F4, alt | Qt::ControlModifier, Qt::Key_F4},
        {false, Qt::Key_F4, Qt::NoModifier, Qt::Key_F4},
        {false, Qt::Key_F5, alt, Qt::Key_F5},
        {true, Qt::Key_F4, alt, Qt::Key_F4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allowAltF4 << " " << c.key << " " << c.mods);
        Args a;
        a.altF4 = c.allowAltF4;
        // Neither of the expected values, so a callback that did not run cannot pass.
        int key = -1;
        ModalDriver driver([&](QWidget* w) {
            key = c.key;
            // Called directly, so no key event reaches the dialog and it stays open for the driver
            // to close.
            asForm(w)->FormKeyDown(w, key, c.mods);
            EXPECT_TRUE(w->isVisible());
        });
        driver.run([&] { return showDialog(a); });
        EXPECT_EQ(key, c.after);
    }
}

// The window system's close request (what a window manager makes of its own Alt+F4 key, or of
// its menu), as the platform hands it to the window: a close event for the QWindow, which the
// widget gets as a spontaneous one.
void askTheWindowSystemToClose(QWidget* w) {
    QCloseEvent request;
    // sendEvent delivers before it returns, so the event may live on the stack.
    QCoreApplication::sendEvent(w->windowHandle(), &request);
    // Lets whatever the request put in the queue happen before the caller looks at the window.
    QCoreApplication::processEvents();
}

TEST_F(AdvDialogsTest, TheWindowSystemsCloseRequestIsDiscardedWhereAltF4Is) {
    struct Case {
        const char* name;
        bool sysMenu;
        bool allowAltF4;
        bool closes; // the request alone ends the dialog (with result 2)
    };
    // The request is discarded when there is no close box and Alt+F4 is not allowed; either one is
    // enough to let it through.
    const Case cases[] = {
        {"no close box, Alt+F4 discarded", false, false, false},
        {"no close box, Alt+F4 allowed", false, true, true},
        {"a close box", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args a;
        a.sysMenu = c.sysMenu;
        a.altF4 = c.allowAltF4;
        bool openAfterRequest = false;
        ModalDriver driver([&](QWidget* w) {
            // A widget has a window handle only once its native window exists, and the request is
            // sent to that handle.
            ASSERT_NE(w->windowHandle(), nullptr);
            askTheWindowSystemToClose(w);
            openAfterRequest = w->isVisible();
            if (openAfterRequest)
                QTest::mouseClick(buttonsByCaption().first(), Qt::LeftButton);
        });
        const int result = driver.run([&] { return showDialog(a); });
        EXPECT_EQ(!openAfterRequest, c.closes);
        EXPECT_EQ(result, c.closes ? mrCancel : 100);
        EXPECT_FALSE(driver.hadToClose());
    }
    // DlgInfo and DlgError have no close box and discard Alt+F4: only their button ends them.
    for (const bool error : {false, true}) {
        bool openAfterRequest = false;
        ModalDriver driver([&](QWidget* w) {
            askTheWindowSystemToClose(w);
            openAfterRequest = w->isVisible();
            // The dialog should still be open here; Enter presses its focused button, which gives
            // the 1 checked below.
            QTest::keyClick(w->focusWidget(), Qt::Key_Return);
        });
        const int result = driver.run([&] {
            return error ? DlgError(QStringLiteral("Failed")) : DlgInfo(QStringLiteral("Done"));
        });
        EXPECT_TRUE(openAfterRequest) << error;
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(driver.hadToClose());
    }
}

TEST_F(AdvDialogsTest, ACloseRequestGivesCancel) {
    Args a;
    a.sysMenu = true;
    // close() comes from the program itself, not from the window system, and counts as a cancel.
    ModalDriver driver([](QWidget* w) { w->close(); });
    EXPECT_EQ(driver.run([&] { return showDialog(a); }), mrCancel);
    EXPECT_FALSE(driver.hadToClose());
}

// ---- Shortcuts --------------------------------------------------------------------------------

TEST_F(AdvDialogsTest, DlgInfoAndDlgErrorShowOneOkButtonWithTheirIcon) {
    struct Case {
        bool error;
        bool useButton;
        int expected;
    };
    // DlgError tells the two ways of closing apart, with 1 for the button and mrCancel otherwise;
    // DlgInfo does not.
    const Case cases[] = {
        {false, true, 1},
        {false, false, 1}, // DlgInfo gives 1 however it was closed
        {true, true, 1},
        {true, false, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.error << c.useButton);
        bool escapeIgnored = false, altF4Ignored = false;
        QStringList captions;
        int height = 0;
        // The starting values are the opposite of what is expected, so the checks fail if the
        // callback did not run.
        bool icon = false, closeBox = true;
        ModalDriver driver([&](QWidget* w) {
            for (QPushButton* b : buttonsByCaption()) {
                captions << b->text();
                height = b->height();
            }
            icon = !asForm(w)->image->pixmap().isNull();
            closeBox = w->windowFlags() & Qt::WindowCloseButtonHint;
            // Both keys are tried while the dialog is open, before it is ended. Each must leave it
            // visible, or the steps after it would act on a closed window.
            QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
            escapeIgnored = w->isVisible();
            QTest::keyClick(w->focusWidget(), Qt::Key_F4, Qt::AltModifier);
            altF4Ignored = w->isVisible();
            // Calling close() still ends the dialog although it has no close box and discards
            // Alt+F4.
            if (c.useButton)
                QTest::mouseClick(buttonsByCaption().first(), Qt::LeftButton);
            else
                w->close();
        });
        const int result = driver.run([&] {
            return c.error ? DlgError(QStringLiteral("Please do a backup before continuing"))
                           : DlgInfo(QStringLiteral("Finished"));
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(captions, QStringList{"&Ok"});
        EXPECT_EQ(height, 25);
        EXPECT_TRUE(icon);
        EXPECT_FALSE(closeBox);
        EXPECT_TRUE(escapeIgnored);
        EXPECT_TRUE(altF4Ignored);
    }
}

TEST_F(AdvDialogsTest, AnEmptyCaptionShowsTheApplicationTitle) {
    struct Case {
        bool error;
        QString caption;
        QString shown;
    };
    // Just the empty caption is replaced; a single blank counts as a caption and is shown.
    const Case cases[] = {
        {false, "", "Vellicor Test"},
        {true, "", "Vellicor Test"},
        {false, "Own caption", "Own caption"},
        {true, " ", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        QString title;
        ModalDriver driver([&](QWidget* w) { title = w->windowTitle(); });
        driver.run([&] {
            return c.error ? DlgError(QStringLiteral("x"), c.caption)
                           : DlgInfo(QStringLiteral("x"), c.caption);
        });
        EXPECT_EQ(title, c.shown);
    }
}

// ---- Cursor, freeing and unit state -----------------------------------------------------------

TEST_F(AdvDialogsTest, TheCursorIsTheDefaultWhileShownAndAfterwards) {
    // Stands for a cursor the caller had set before. The dialog removes it and does not put it
    // back.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    bool overriddenWhileShown = true;
    ModalDriver driver([&](QWidget*) { overriddenWhileShown = QApplication::overrideCursor(); });
    driver.run([] { return DlgInfo(QStringLiteral("x")); });
    EXPECT_FALSE(overriddenWhileShown);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AdvDialogsTest, AFailureBeforeShowingFreesTheFormAndRestoresTheCursor) {
    Qt::CursorShape whileBuilding = Qt::ArrowCursor;
    // The hook runs when the form is built but not yet shown, so throwing here leaves the call
    // between the two.
    SetBeforeShowHook([&](TMessageForm&) {
        if (QCursor* c = QApplication::overrideCursor())
            whileBuilding = c->shape();
        throw std::runtime_error("refused");
    });
    // The exception reaches the caller unchanged. No driver is needed, as no window is shown.
    EXPECT_THROW(DlgError(QStringLiteral("x")), std::runtime_error);
    EXPECT_EQ(whileBuilding, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The entry stays in the list but has become null, so code that walks the list after a call
    // has to expect null buttons.
    ASSERT_EQ(ButtonList().size(), 1);
    EXPECT_EQ(ButtonList().first(), nullptr); // freed with its form
    // Looks for a form left behind among all top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TMessageForm*>(w), nullptr);
}

TEST_F(AdvDialogsTest, UnitStateFollowsTheLatestCall) {
    EXPECT_TRUE(ButtonList().isEmpty());
    EXPECT_EQ(CheckBox(), nullptr);

    Args a;
    a.buttons = {QStringLiteral("&Yes"), QStringLiteral("&No")};
    a.escCancels = true;
    a.cbCaption = QStringLiteral("Remember");
    QStringList creationOrder;
    bool boxWhileShown = false;
    ModalDriver driver([&](QWidget*) {
        for (QPushButton* b : ButtonList())
            creationOrder << b->text();
        boxWhileShown = CheckBox() != nullptr;
    });
    driver.run([&] { return showDialog(a); });
    // The last caption is created first, and the shared list keeps that order.
    EXPECT_EQ(creationOrder, QStringList({"&No", "&Yes"}));
    EXPECT_TRUE(boxWhileShown);
    EXPECT_TRUE(EscCancelsFlag());
    // The list keeps its size after the dialog has closed, until the next call or finalization().
    EXPECT_EQ(ButtonList().size(), 2);

    // The next call without a check box replaces both.
    int buttonsAfter = -1;
    bool boxAfter = true;
    ModalDriver second([&](QWidget*) {
        buttonsAfter = int(ButtonList().size());
        boxAfter = CheckBox() != nullptr;
    });
    second.run([] { return DlgInfo(QStringLiteral("again")); });
    EXPECT_EQ(buttonsAfter, 1);
    EXPECT_FALSE(boxAfter);
    // The flag follows the new call as well and does not keep the earlier true.
    EXPECT_FALSE(EscCancelsFlag());

    // TearDown calls this again, so a second call in a row must do no harm.
    finalization();
    EXPECT_TRUE(ButtonList().isEmpty());
    EXPECT_EQ(CheckBox(), nullptr);
}

} // namespace

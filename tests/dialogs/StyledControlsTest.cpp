/*
 * Checks that the Golden Graphite style leaves push button captions unclipped and makes keyboard
 * focus visible on check boxes. Captions are measured on the live buttons of a message dialog,
 * inside the ModalDriver callback while the dialog is open, and compared once it has closed. Focus
 * is judged by comparing two pictures of the same check box.
 */
#include "dialogs/AdvDialogs.h"
#include "dialogs/NamedFont.h"
#include "dialogs/StyleManager.h"

#include "testsupport/gui/ModalDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

using dialogs::TStyleManager;
using testsupport::ModalDriver;

namespace {

class StyledControls : public ::testing::Test {
protected:
    // If the style cannot be set, the fatal failure skips the test body, but TearDown still runs.
    void SetUp() override {
        AdvDialogs::initialization();
        ASSERT_TRUE(TStyleManager::TrySetStyle(TStyleManager::GoldenGraphite, false));
    }
    void TearDown() override {
        TStyleManager::TrySetStyle(TStyleManager::SystemStyle, false);
        AdvDialogs::finalization();
    }
};

// The room the style leaves for a push button's caption.
int captionRoom(QPushButton* b) {
    // Nothing is painted: the style works out the contents rectangle from this option. The widget
    // is passed as well, because style sheet rules are looked up by widget.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.rect = b->rect();
    opt.text = b->text();
    return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
}

// Buttons are as wide as their widest caption + 8; the style must fit every caption into that,
// the narrow ones that keep the 75-pixel minimum and the wide ones alike.
TEST_F(StyledControls, ButtonCaptionsAreNotClipped) {
    const QStringList captions = {QStringLiteral("&Ok"), QStringLiteral("Synchronise &tills"),
                                  QStringLiteral("Keep the old layout and &continue")};
    for (const QString& widest : captions) {
        SCOPED_TRACE(widest.toStdString());
        QList<int> room, needed;
        ModalDriver driver([&](QWidget*) {
            for (QPushButton* b : AdvDialogs::ButtonList()) {
                room << captionRoom(b);
                // The text still holds its '&', which the button does not draw, so "&Ok" is
                // measured a little wider than it appears.
                needed << QFontMetrics(b->font()).horizontalAdvance(b->text());
            }
            AdvDialogs::ButtonList().first()->click();
        });
        driver.run([&] {
            return AdvDialogs::CreateAdvMsgDialog(
                QStringLiteral("Message"), {QStringLiteral("&No"), widest}, AdvDialogs::IconNone,
                QStringLiteral("t"), 25, false, false, false, {}, {}, {}, 0);
        });
        // Guards the loop below, which would pass without comparing anything if the callback had
        // never filled the lists.
        ASSERT_EQ(room.size(), 2);
        for (int i = 0; i < room.size(); ++i)
            EXPECT_GE(room[i], needed[i]);
        EXPECT_FALSE(driver.hadToClose());
    }
}

// grab() paints the widget into a pixmap of its own, so other windows on the screen do not get
// into the picture.
QImage render(QWidget& w) {
    return w.grab().toImage();
}

// A check box with the keyboard focus looks different from one without, ticked or not.
TEST_F(StyledControls, TheCheckBoxShowsTheFocus) {
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        QWidget window;
        window.resize(300, 80);
        auto* box = new QCheckBox(QStringLiteral("Yes, I've done a backup"), &window);
        box->setFont(dialogs::namedFont(QStringLiteral("Arial Rounded MT Bold"), 13));
        box->move(20, 20);
        box->adjustSize();
        box->setChecked(ticked);
        // Gives the focus another place to go, so the first picture shows the check box without
        // it.
        auto* other = new QPushButton(QStringLiteral("x"), &window);
        other->move(200, 20);
        window.show();
        // A widget has the keyboard focus only while its window is the active one.
        QApplication::setActiveWindow(&window);

        other->setFocus();
        QApplication::processEvents();
        ASSERT_FALSE(box->hasFocus());
        const QImage without = render(*box);
        box->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
        const QImage with = render(*box);
        // Text, font, size and tick are the same in both pictures; focus is the one thing changed
        // between them.
        EXPECT_NE(with, without);
    }
}

} // namespace

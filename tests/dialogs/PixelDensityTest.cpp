#include "dialogs/AdvDialogs.h"
#include "dialogs/Placement.h"

#include "testsupport/gui/ModalDriver.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using testsupport::ModalDriver;

namespace {

// Runs at the screen's density of the test run: 96 pixels per inch in the main run, and again
// at 144 (QT_FONT_DPI) as a test of its own. The message form's designed fonts, icon and button
// strip follow the density; the layout's lengths stay plain pixels.
TEST(PixelDensity, TheMessageFormScalesItsDesignedPartsOnly) {
    const double scale = dialogs::densityScale();
    if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
        EXPECT_DOUBLE_EQ(scale, qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0);
    }
    AdvDialogs::initialization();
    struct Seen {
        int formFont = 0, labelFont = 0, strip = 0;
        QRect image, label, button;
        QSize client, stripSize, mainSize;
    } s;
    ModalDriver driver([&](QWidget* w) {
        auto* f = qobject_cast<AdvDialogs::TMessageForm*>(w);
        ASSERT_NE(f, nullptr);
        s.formFont = f->font().pixelSize();
        s.labelFont = f->MsgLabel->font().pixelSize();
        s.strip = f->pnButtons->height();
        s.stripSize = f->pnButtons->size();
        s.mainSize = f->pnMain->size();
        s.image = f->image->geometry();
        s.label = f->MsgLabel->geometry();
        s.button = AdvDialogs::ButtonList().first()->geometry();
        s.client = f->size();
    });
    driver.run([] { return AdvDialogs::DlgInfo(QStringLiteral("Done")); });
    AdvDialogs::finalization();

    EXPECT_EQ(s.formFont, dialogs::scaledLength(11, scale));
    EXPECT_EQ(s.labelFont, dialogs::scaledLength(13, scale));
    EXPECT_EQ(s.strip, dialogs::scaledLength(45, scale));
    const int icon = dialogs::scaledLength(32, scale);
    EXPECT_EQ(s.image.size(), QSize(icon, icon));
    // Plain pixels: icon at 10, text 15 beside it, buttons 10 from the top and the right edge of
    // the strip, 25 high, the client at least 220 x 120 and text + buttons + 67 high.
    EXPECT_EQ(s.image.left(), 10);
    EXPECT_EQ(s.label.left(), icon + 25);
    EXPECT_EQ(s.button.top(), 10);
    EXPECT_EQ(s.stripSize.width() - s.button.right() - 1, 10);
    EXPECT_EQ(s.button.height(), 25);
    EXPECT_EQ(s.client.width(), std::max(220, icon + 35 + s.label.width()));
    // The height makes room for what grew with the density: the icon and the text stay inside
    // the message area, clear of the strip, and the button inside the strip.
    const QRect area(QPoint(0, 0), s.mainSize);
    EXPECT_TRUE(area.contains(s.image)) << s.image.bottom() << " " << area.bottom();
    EXPECT_TRUE(area.contains(s.label)) << s.label.bottom() << " " << area.bottom();
    EXPECT_FALSE(s.image.intersects(s.label));
    EXPECT_TRUE(QRect(QPoint(0, 0), s.stripSize).contains(s.button));
    if (scale == 1.0) {
        EXPECT_EQ(s.client.height(), std::max(120, s.label.height() + 25 + 67));
    }
}

} // namespace

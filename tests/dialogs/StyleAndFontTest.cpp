/*
 * Checks two things a dialog's look rests on: the style set for the whole application and the font
 * chosen for a family name. The style tests read the sheet and palette of the one QApplication, so
 * state would leak from test to test if the fixture did not put the system style back. The font
 * test compares its results with the families installed on the machine, so that it holds with or
 * without the named faces.
 */
#include "dialogs/NamedFont.h"
#include "dialogs/StyleManager.h"

#include "testsupport/gui/ModalDriver.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <gtest/gtest.h>

using dialogs::TStyleManager;
using testsupport::ModalDriver;

namespace {

class StyleManagerTest : public ::testing::Test {
protected:
    // Without the error report a failing reset cannot open a message box and stall the run.
    void TearDown() override { TStyleManager::TrySetStyle(TStyleManager::SystemStyle, false); }
};

TEST_F(StyleManagerTest, AnUnknownNameIsReportedAndChangesNothing) {
    // Starts from a style with a sheet of its own. The system style's sheet is empty, so starting
    // there would hide a failed call that wrongly reset the style.
    ASSERT_TRUE(TStyleManager::TrySetStyle(TStyleManager::GoldenGraphite, false));
    const QString sheet = qApp->styleSheet();

    QString text;
    bool critical = false;
    // ASSERT_NE leaves only this lambda, not the test; text then stays empty and the comparison
    // after run() fails as well.
    ModalDriver driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        critical = box->icon() == QMessageBox::Critical;
    });
    const bool ok = driver.run([] { return TStyleManager::TrySetStyle("Copper Night", true); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "Style 'Copper Night' not found");
    EXPECT_TRUE(critical);
    EXPECT_EQ(qApp->styleSheet(), sheet);
    EXPECT_EQ(TStyleManager::ActiveStyleName(), TStyleManager::GoldenGraphite);
}

TEST_F(StyleManagerTest, WithoutTheErrorReportNothingIsShown) {
    ModalDriver driver;
    EXPECT_FALSE(driver.run([] { return TStyleManager::TrySetStyle("Copper Night", false); }));
    EXPECT_FALSE(driver.sawWindow());
}

TEST_F(StyleManagerTest, GoldenGraphiteIsCompiledInAndApplies) {
    EXPECT_TRUE(TStyleManager::StyleNames().contains(TStyleManager::GoldenGraphite));
    EXPECT_TRUE(TStyleManager::IsValidStyle("golden graphite")); // names ignore case

    ASSERT_TRUE(TStyleManager::TrySetStyle("Golden Graphite", true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Golden Graphite");
    EXPECT_TRUE(qApp->styleSheet().contains("QCheckBox::indicator:checked"));
    EXPECT_FALSE(QImage(":/styles/golden-graphite/check.png").isNull());

    // Labels are drawn white on the dark ground.
    QLabel label(QStringLiteral("lb1"));
    // Qt applies a style sheet to a widget when it is polished, normally at its first show. This
    // label is never shown, so its palette would otherwise be read too early.
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);

    ASSERT_TRUE(TStyleManager::TrySetStyle(TStyleManager::SystemStyle, true));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST(NamedFont, FallsBackWithTheRightHints) {
    struct Case {
        const char* family;
        int px;
        bool bold;
        bool fixed;
    };
    const Case cases[] = {
        {"Arial Rounded MT Bold", 16, false, false},
        {"Tahoma", 13, true, false},
        {"MS Sans Serif", 11, false, false},
        {"Consolas", 13, false, true},
    };
    const QStringList installed = QFontDatabase::families();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const QFont f = dialogs::namedFont(c.family, c.px, c.bold, false);
        EXPECT_EQ(f.pixelSize(), c.px);
        EXPECT_EQ(f.fixedPitch(), c.fixed);
        EXPECT_EQ(f.styleHint(), c.fixed ? QFont::Monospace : QFont::SansSerif);
        if (c.bold) {
            EXPECT_TRUE(f.bold());
        }
        const QString resolved = dialogs::resolvedFamily(c.family);
        if (!resolved.isEmpty()) {
            EXPECT_TRUE(installed.contains(resolved));
            EXPECT_EQ(f.family(), resolved);
            // QFont holds what was asked for, QFontInfo what was matched, so this shows that the
            // real face comes in the requested size.
            EXPECT_EQ(QFontInfo(f).pixelSize(), c.px);
        }
        if (installed.contains(c.family)) {
            EXPECT_EQ(resolved, c.family); // the designed family wins when it is there
        }
        if (c.fixed) {
            EXPECT_TRUE(QFontInfo(f).fixedPitch());
        }
    }
    // A stand-in for a face that is bold by name is bold too.
    if (!installed.contains("Arial Rounded MT Bold")) {
        EXPECT_TRUE(dialogs::namedFont("Arial Rounded MT Bold", 16).bold());
    }
    // The counterpart: a name without "Bold" must not come out bold.
    EXPECT_FALSE(dialogs::namedFont("MS Sans Serif", 11).bold());
}

} // namespace

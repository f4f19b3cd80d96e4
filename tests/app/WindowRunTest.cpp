// The main window stays alive while its run works on another thread: it repaints, and its
// status lines say what happens also where no group or product is being converted.

#include "ShopGen.h"
#include "app/fm_main.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "frontend/WindowTexts.h"
#include "platform/TextConv.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ShopDb.h"
#include "testsupport/gui/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ModalDriver;
using testsupport::ProductRow;
using testsupport::ShopDb;

// The texts a label had each time it was painted, a repeated text once.
class PaintLog : public QObject {
public:
    explicit PaintLog(QLabel* label) : fLabel(label) { label->installEventFilter(this); }
    ~PaintLog() override { fLabel->removeEventFilter(this); }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == fLabel && event->type() == QEvent::Paint &&
            (texts.empty() || texts.back() != fLabel->text()))
            texts.push_back(fLabel->text());
        return false;
    }

private:
    QLabel* fLabel;
};

QString waitText(int seconds) {
    return QString::fromStdU16String(frontend::waitCaption(seconds));
}
const QString kWaiting = QStringLiteral("Waiting for the database...");

std::vector<QString> startingWith(const std::vector<QString>& texts, const QString& start) {
    std::vector<QString> found;
    for (const QString& t : texts)
        if (t.startsWith(start))
            found.push_back(t);
    return found;
}

// A till holds a row the run must change, in pass 1 or in pass 3; while the run's statement
// waits for it the window repaints and counts the seconds, and once the till lets go the run
// goes through.
TEST(WindowRun, AStatementWaitingForAHeldRowKeepsTheWindowPaintedAndCounting) {
    struct Case {
        const char* name;
        const char* hold;
        QString status1; // what the first line says during the wait
    };
    const Case cases[] = {
        {"repeated key (pass 1)",
         "update TBL_PRODUCT_GLYPHS set TILL_ID = 6 where BUTTON = '7' and TILL_ID = 2",
         QStringLiteral("Removing repeated keys...")},
        {"product key (pass 3)", "update TBL_PRODUCT_GLYPHS set TILL_ID = 5 where BUTTON = '102'",
         QStringLiteral("Converting Group 1/1 (Drinks)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShopDb db;
        db.department(1, "Shop");
        db.group(1, "Drinks");
        db.product(ProductRow(1, 1, "Cola"));
        db.product(ProductRow(2, 2, "Lemonade"));
        db.glyph("7", 1, 0, 9);
        db.glyph("7", 2, 0, 9);
        db.glyph("101", 1, 1, 1);
        db.glyph("102", 1, 1, 2);

        data::Connection till;
        till.setParam(u"Database", db.dm().conx.param(u"Database"));
        std::optional<data::Transaction> held;
        held.emplace(till);
        data::Query hold(*held);
        hold.setSQL(platform::fromUtf8(c.hold));
        hold.execute();
        ASSERT_EQ(hold.rowsAffected(), 1);
        // Long enough for the window to show the wait; a window that shows nothing lets the
        // run fail after it instead of hanging the test.
        db.dm().conx.setParam(u"LockTimeout", u"15");

        TfmMain window(db.dm());
        window.show();
        window.cbBackup->setChecked(true);
        PaintLog painted2(window.lbStatus2);
        QString status1AtWait;
        QTimer till2;
        QObject::connect(&till2, &QTimer::timeout, [&] {
            if (held && window.lbStatus2->text() == waitText(2)) {
                status1AtWait = window.lbStatus1->text();
                held->rollback(); // the till is done
                held.reset();
            }
        });
        till2.start(50);
        ModalDriver driver;
        driver.then(ModalDriver::clickButton("&Ok"));
        window.cmStart->click();
        till2.stop();

        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_TRUE(driver.seen()[0].texts.join("|").contains("Finished"))
            << driver.seen()[0].texts.join("|").toStdString();
        EXPECT_FALSE(held.has_value()) << "the window never showed the wait";
        // Painted with each second's count as it went up (a busy machine may add a third).
        const auto waits = startingWith(painted2.texts, kWaiting);
        ASSERT_GE(waits.size(), 2u);
        EXPECT_EQ(waits[0], waitText(1));
        EXPECT_EQ(waits[1], waitText(2));
        EXPECT_EQ(status1AtWait, c.status1);
        EXPECT_FALSE(window.lbStatus2->text().startsWith(kWaiting));
        EXPECT_EQ(db.rows("select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting 'P01'"),
                  (testsupport::Rows{{"2"}}));
    }
}

// A large store: every step is painted in the run's order, with the groups' captions between
// the removal of repeated keys and the saving, and the labels show the conversion's last
// captions once it is over.
TEST(WindowRun, EveryStepOfALargeStoreIsPaintedInOrder) {
    testsupport::FirebirdDb db("window-run-large");
    shopgen::Options options;
    options.groups = 12;
    options.products = 6000;
    shopgen::fillLarge(db.connection(), options);
    db.disconnect();

    dm_main::Tdm dm;
    dm.conx.setParam(u"Database", db.location());
    TfmMain window(dm);
    window.show();
    window.cbBackup->setChecked(true);
    PaintLog painted1(window.lbStatus1);
    ModalDriver driver;
    driver.then(ModalDriver::clickButton("Close"));
    driver.then(ModalDriver::clickButton("&Ok"));
    window.cmStart->click();
    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[0].title, "Warnings");
    const QString lastGroup = window.lbStatus1->text();
    EXPECT_TRUE(lastGroup.startsWith("Converting Group 12/12 (")) << lastGroup.toStdString();

    // What was painted, with the groups' captions taken together.
    std::vector<QString> steps;
    int groupsPainted = 0;
    for (const QString& text : painted1.texts) {
        if (text.startsWith("Converting Group ")) {
            if (steps.empty() || steps.back() != "groups")
                steps.push_back("groups");
            ++groupsPainted;
        } else if (text.trimmed().size() > 0) {
            steps.push_back(text);
        }
    }
    EXPECT_EQ(steps, (std::vector<QString>{"Removing repeated keys...", "groups", "Saving...",
                                           "Listing repeated descriptions...",
                                           "Opening the Warnings window...", "groups"}));
    EXPECT_GE(groupsPainted, 3); // the window kept painting while the groups went by
    dm.DataModuleDestroy();
}

TEST(WindowRun, ALongCaptionIsCutAtTheClientArea) {
    dm_main::Tdm dm;
    TfmMain window(dm);
    window.show();
    window.groupProgress(1, 1, std::u16string(200, u'W'));
    window.productProgress(1, 1, u"short");
    EXPECT_EQ(window.lbStatus1->geometry().right() + 1, 526);
    EXPECT_LT(window.lbStatus2->geometry().right() + 1, 526);
}

// Enter is no confirmation: only Space or a click ticks the backup box.
TEST(WindowRun, EnterNeverTicksTheBackupBox) {
    dm_main::Tdm dm;
    TfmMain window(dm);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.cbBackup->hasFocus(); }));
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "not ticked");
        window.cbBackup->setChecked(ticked);
        QTest::keyClick(window.cbBackup, Qt::Key_Return);
        QTest::keyClick(window.cbBackup, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(&window, Qt::Key_Return);
        EXPECT_EQ(window.cbBackup->isChecked(), ticked);
    }
    QTest::keyClick(window.cbBackup, Qt::Key_Space);
    EXPECT_FALSE(window.cbBackup->isChecked());
    EXPECT_TRUE(window.isVisible());
}

// Alt+F4 closes the window where no window manager takes the key; Alt+Shift+F4 does not.
TEST(WindowRun, AltF4ClosesTheWindowWithoutAWindowManager) {
    dm_main::Tdm dm;
    TfmMain window(dm);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.cbBackup->hasFocus(); }));
    QTest::keyClick(window.cbBackup, Qt::Key_F4, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(window.cbBackup, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowRun, ALongDatabasePathKeepsItsStartAndFileName) {
    const std::u16string path =
        u"localhost/3050:/srv/orvo/stations/station-0042/back-office/archive/SHOP-0042-MAIN.FDB";
    dm_main::Tdm dm;
    dm._remDataFile = path;
    TfmMain window(dm);
    window.show();
    const QStringList lines = window.lb1->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Database :");
    EXPECT_TRUE(lines[1].startsWith("localhost/3050:/srv/")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(".../SHOP-0042-MAIN.FDB")) << lines[1].toStdString();
    EXPECT_LE(window.lb1->fontMetrics().horizontalAdvance(lines[1]), window.lb1->width());
    EXPECT_EQ(window.lb1->toolTip(), QString::fromStdU16String(path));
}

} // namespace

/*
 * Drives the main window and the whole program as an operator would and checks layout, messages,
 * labels and database contents. The conversion tests on a directly built TfmMain queue their
 * dialog answers in a ModalDriver and then click Start, which returns when the run and its dialogs
 * are over. Tests that call runVellicor() are blocked until the program ends, so a polling timer
 * inside its event loop observes the window, stores what it sees in locals and closes it. Their
 * checks follow once app::fmMain() and app::dm() are null again.
 */
#include "app/Application.h"
#include "app/Vellicor.h"
#include "app/fm_main.h"
#include "data/dm_main.h"
#include "support/RefusingPort.h"
#include "support/RegistrySandbox.h"
#include "support/ShopDb.h"
#include "support/TempDir.h"
#include "support/gui/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <optional>
#include <string>

using dm_main::Tdm;
using testsupport::ModalDriver;
using testsupport::ProductRow;
using testsupport::Rows;
using testsupport::ShopDb;

namespace {

QRect rectOf(QWidget* w) {
    return QRect(w->pos(), w->size());
}

bool anyTextContains(const ModalDriver::Seen& seen, const QString& part) {
    for (const auto& text : seen.texts)
        if (text.contains(part))
            return true;
    return false;
}

TEST(MainWindow, GeometryAndControls) {
    Tdm dm;
    TfmMain window(dm);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Vellicor");
    EXPECT_EQ(window.size(), QSize(526, 330));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()); // fixed frame
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres are rounded to whole pixels, so an even and an odd extent can differ by one.
    EXPECT_LE(std::abs(window.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.geometry().center().y() - screen.center().y()), 1);

    EXPECT_EQ(rectOf(window.lb1), QRect(47, 24, 433, 42));
    EXPECT_EQ(window.cbBackup->pos(), QPoint(96, 96));
    EXPECT_EQ(window.cbBackup->text(), "Yes, I've done a backup");
    EXPECT_FALSE(window.cbBackup->isChecked());
    EXPECT_TRUE(window.cbBackup->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(rectOf(window.cmStart), QRect(174, 152, 177, 97));
    EXPECT_EQ(window.cmStart->text(), "Start");
    EXPECT_EQ(window.cmStart->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.lbStatus1->pos(), QPoint(56, 272));
    EXPECT_EQ(window.lbStatus2->pos(), QPoint(56, 295));
    // Three blanks are the text before any run; a later test uses them to tell that no run wrote
    // to the labels.
    EXPECT_EQ(window.lbStatus1->text(), "   ");
}

TEST(MainWindow, FormShowNamesTheDatabaseOnTwoLines) {
    // The empty path checks that the heading and its line break stay even when no database is
    // named.
    for (const std::u16string& path :
         {std::u16string(u"localhost/3050:/srv/shop.fdb"), std::u16string()}) {
        Tdm dm;
        dm._remDataFile = path;
        TfmMain window(dm);
        window.show();
        EXPECT_EQ(window.lb1->text(), "Database :\n" + QString::fromStdU16String(path));
    }
}

// The whole program with no database settings: one error box, then the window with an empty
// database line; closing it ends the program.
TEST(Program, StartsWithoutDatabaseSettings) {
    testsupport::TempDir registry("vellicor-registry");
    // The variable must be set before runVellicor() starts, so that the program finds an empty
    // settings folder. It is removed afterwards so that later tests in this process do not inherit
    // it.
    setenv("VELLICOR_REGISTRY_DIR", registry.path().c_str(), 1);
    ModalDriver driver;
    driver.then(ModalDriver::closeWindow());
    QString shownDatabase;
    // Starts as true so that the check below fails if the timer never reached the window.
    bool connected = true;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        TfmMain* window = app::fmMain();
        // An open dialog blocks the window, so ticks are ignored until the driver has closed the
        // error box.
        if (window && window->isVisible() && !QApplication::activeModalWidget()) {
            shownDatabase = window->lb1->text();
            connected = app::dm()->conx.connected();
            window->close();
        }
    });
    watcher.start(20);
    // The cast holds only if the test process created its application object as an
    // app::TApplication.
    const int result = app::runVellicor(*static_cast<app::TApplication*>(qApp));
    watcher.stop();
    unsetenv("VELLICOR_REGISTRY_DIR");

    EXPECT_EQ(result, 0);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_EQ(driver.seen()[0].title, "Vellicor");
    EXPECT_FALSE(driver.seen()[0].texts.join("").trimmed().isEmpty());
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_EQ(shownDatabase, "Database :\n");
    EXPECT_FALSE(connected);
    // Both globals are cleared by the time the program returns, hence the copies taken in the
    // timer.
    EXPECT_EQ(app::fmMain(), nullptr);
    EXPECT_EQ(app::dm(), nullptr);
}

// The window's Start when the database cannot be reached (its file is missing, or no server
// answers at its address): the operator is told why at start-up and told it again at Start, in
// the database's own words, and nothing else; no run begins, and the window stays open with Start
// enabled, to be closed as usual.
TEST(Program, StartWithoutAReachableDatabaseSaysWhyAndKeepsTheWindowOpen) {
    const testsupport::RefusingPort nobody;
    struct Case {
        const char* name;
        std::string location;
        QString told; // a part of the database's message
    };
    const Case cases[] = {
        {"missing file", "/nonexistent-vellicor/shop.fdb", "\"/nonexistent-vellicor/shop.fdb\""},
        {"no server", "127.0.0.1/" + std::to_string(nobody.port()) + ":/srv/orvo/shop.fdb",
         "Unable to complete network request to host \"127.0.0.1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RegistrySandbox sandbox;
        sandbox.makeCurrentDatabase(c.location);

        ModalDriver driver;
        driver.then(ModalDriver::closeWindow()); // the start-up message
        // Starts as true, so the check below also fails when this step is never run.
        bool runningWhileTold = true;
        driver.then([&runningWhileTold](QWidget* box) {
            // Read while the message is still open: afterwards, a run that had begun could already
            // be over.
            runningWhileTold = app::fmMain()->running();
            ModalDriver::closeWindow()(box);
        });
        // The operator ticks the box and presses Start once the window is up; once the message
        // is answered, the window is looked at and closed.
        bool pressed = false, answered = false;
        struct WindowState {
            QString database;
            bool startEnabled = false;
            bool running = true;
            QString status1, status2;
        };
        std::optional<WindowState> after;
        QTimer operatorTimer;
        QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
            TfmMain* window = app::fmMain();
            if (!window || !window->isVisible() || QApplication::activeModalWidget())
                return;
            if (!pressed) {
                // Set before the click so that no later tick presses Start again.
                pressed = true;
                window->cbBackup->setChecked(true);
                // Deferred so that the timer's callback returns before the click opens its
                // message. The click itself comes back once that message is closed, which makes
                // answered the sign that the window can be inspected. With window as the context
                // object, the call is dropped if the window is destroyed first.
                QTimer::singleShot(0, window, [window, &answered] {
                    window->cmStart->click();
                    answered = true;
                });
            } else if (answered && !after) {
                // Taken by value before the close, since the window is gone when runVellicor()
                // returns. The filled optional also keeps later ticks from sampling again.
                after = WindowState{window->lb1->text(), window->cmStart->isEnabled(),
                                    window->running(), window->lbStatus1->text(),
                                    window->lbStatus2->text()};
                window->close();
            }
        });
        operatorTimer.start(20);
        const int result = app::runVellicor(*static_cast<app::TApplication*>(qApp));
        operatorTimer.stop();

        EXPECT_EQ(result, 0);
        ASSERT_EQ(driver.seen().size(), 2u);
        for (const auto& told : driver.seen()) {
            EXPECT_EQ(told.title, "Vellicor");
            EXPECT_TRUE(told.texts.join("|").contains(c.told))
                << told.texts.join("|").toStdString();
            // This heading appears when a run fails part way, so its absence is part of the
            // evidence that none began.
            EXPECT_FALSE(told.texts.join("|").contains("Error during processing"));
        }
        // Told the same way at start-up and at Start.
        EXPECT_EQ(driver.seen()[1].texts, driver.seen()[0].texts);
        EXPECT_EQ(driver.unexpected(), 0);
        EXPECT_FALSE(runningWhileTold);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->database, "Database :\n" + QString::fromStdString(c.location));
        EXPECT_TRUE(after->startEnabled);
        EXPECT_FALSE(after->running);
        EXPECT_EQ(after->status1, "   ");
        EXPECT_EQ(after->status2, "   ");
        EXPECT_EQ(app::fmMain(), nullptr);
        EXPECT_EQ(app::dm(), nullptr);
    }
}

// Three products in two groups. The texts of products 1 and 2 differ only in case. Product 1 has
// two rows for button 100, while products 2 and 3 have one row each; the last glyph argument is
// the product, the one before it the group.
void smallShop(ShopDb& db) {
    db.department(1, "Grocery");
    db.group(1, "Drinks");
    db.group(2, "Snacks");
    db.product(ProductRow(1, 11, "Cola").named("Cola 330ml"));
    db.product(ProductRow(2, 12, "COLA").named("Cola 500ml"));
    db.product(ProductRow(3, 13, "Crisps").named("Crisps salted"));
    db.glyph("100", 3, 1, 1);
    db.glyph("100", 1, 1, 1);
    db.glyph("200", 1, 1, 2);
    db.glyph("300", 2, 2, 3);
}

TEST(Program, ConversionThroughTheWindow) {
    ShopDb db;
    smallShop(db);
    db.product(ProductRow(4, 14, "Cola").named("Cola zero")); // collides with product 1 exactly
    const Rows before = db.snapshot();
    TfmMain window(db.dm());
    window.show();

    {
        // First without the tick: one reminder, no run and an untouched database.
        ModalDriver driver;
        driver.then(ModalDriver::clickButton("&Ok"));
        window.cmStart->click();
        ASSERT_EQ(driver.seen().size(), 1u);
        EXPECT_TRUE(anyTextContains(driver.seen()[0], "Please do a backup before continuing"));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(db.snapshot(), before);
    }

    window.cbBackup->setChecked(true);
    ModalDriver driver;
    // Both flags start with the failing value, so a warnings step that never runs is noticed.
    bool closedWhileRunning = true;
    bool startEnabledWhileRunning = true;
    driver.then([&](QWidget* warnings) {
        // The run is still going: the window refuses to close and Start cannot be pressed.
        window.close();
        closedWhileRunning = !window.isVisible();
        startEnabledWhileRunning = window.cmStart->isEnabled();
        ModalDriver::clickButton("Close")(warnings);
    });
    driver.then(ModalDriver::clickButton("&Ok"));
    window.cmStart->click();
    EXPECT_FALSE(closedWhileRunning);
    EXPECT_FALSE(startEnabledWhileRunning);
    ASSERT_EQ(driver.seen().size(), 2u);
    EXPECT_EQ(driver.seen()[0].title, "Warnings");
    EXPECT_TRUE(anyTextContains(driver.seen()[0], "The following products have duplicates"));
    EXPECT_TRUE(anyTextContains(driver.seen()[0], "Cola zero"));
    EXPECT_TRUE(anyTextContains(driver.seen()[1], "Finished"));
    EXPECT_TRUE(
        anyTextContains(driver.seen()[1], "Please check the new POS Screen Setup in Palvero"));
    EXPECT_EQ(driver.unexpected(), 0);
    // A successful run closes the window by itself. The object still lives on the stack, so its
    // labels can be read.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.lbStatus1->text(), "Converting Group 2/2 (Snacks)");
    // Products are counted within their group: Crisps is the one product of group 2, hence 1/1.
    EXPECT_EQ(window.lbStatus2->text(), "Converting Product 1/1 (Crisps)");

    // Product 1's two rows, for tills 3 and 1, end as one row for till 0. Product 2 keeps button
    // 200, till 1 and its null BCOL and FCOL. Product 3 goes from button 300 to P01102101, which
    // contains the 102 that group 2 has as its number in the next query.
    EXPECT_EQ(
        db.rows("select BUTTON, TILL_ID, SID, BCOL, FCOL from TBL_PRODUCT_GLYPHS order by SID"),
        (Rows{{"P01101101", "0", "1", "16777215", "8388608"},
              {"200", "1", "2", "<null>", "<null>"},
              {"P01102101", "0", "3", "16777215", "8388608"}}));
    EXPECT_EQ(db.rows("select PRODUCT_GROUP, PRODUCT_GROUP_NO from TBL_PRODUCT_GROUPS order by 1"),
              (Rows{{"1", "101"}, {"2", "102"}}));
}

TEST(Program, FailedRunRollsBackAndKeepsTheWindowOpen) {
    ShopDb db;
    smallShop(db);
    // The glyph below puts this product in group 2, where it comes up after Crisps. The run
    // therefore fails late, with earlier products already handled, and the final snapshot shows
    // that their changes are undone too.
    db.product(ProductRow(5, 15, "Chips").named("Chips"));
    db.glyph("X9", 1, 2, 5); // not a whole number
    const Rows before = db.snapshot();
    TfmMain window(db.dm());
    window.show();
    window.cbBackup->setChecked(true);
    ModalDriver driver;
    driver.then(ModalDriver::clickButton("&Ok"));
    window.cmStart->click();
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_TRUE(anyTextContains(driver.seen()[0], "Error during processing"));
    EXPECT_TRUE(anyTextContains(driver.seen()[0], "X9"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.cmStart->isEnabled());
    EXPECT_FALSE(window.running());
    // The labels keep the last texts of the run, exactly.
    EXPECT_EQ(window.lbStatus1->text(), "Converting Group 2/2 (Snacks)");
    EXPECT_EQ(window.lbStatus2->text(), "Converting Product 2/2 (Chips)");
    EXPECT_EQ(db.snapshot(), before);
}

TEST(Program, ReportFailureAfterTheCommitKeepsTheConversion) {
    ShopDb db;
    smallShop(db);
    // A suite whose SKU is text, holding one that is not a whole number, among colliding products.
    db.exec("alter table TBL_PRODUCTS alter SKU type varchar(20)");
    db.exec("update TBL_PRODUCTS set SKU = '12A' where SID = 2");
    // With the same text as product 1, product 2 is now an exact duplicate, so its SKU 12A is read
    // when the duplicates are reported.
    db.exec("update TBL_PRODUCTS set POS_DESC = 'Cola' where SID = 2");
    TfmMain window(db.dm());
    window.show();
    window.cbBackup->setChecked(true);
    ModalDriver driver;
    // One answer is enough: the failure comes before the warnings dialog opens.
    driver.then(ModalDriver::clickButton("&Ok"));
    window.cmStart->click();
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_TRUE(anyTextContains(driver.seen()[0], "Error during processing"));
    EXPECT_TRUE(anyTextContains(driver.seen()[0], "12A"));
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_TRUE(window.isVisible());
    // Two new buttons, as many as the successful run gives, show that the error box did not mean a
    // rollback here.
    EXPECT_EQ(db.rows("select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting with 'P01'"),
              (Rows{{"2"}}));
}

} // namespace

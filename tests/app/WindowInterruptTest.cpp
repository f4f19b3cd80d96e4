// The window program stopped by a signal in the middle of a run: the run stops at its next
// step, rolls back, shows no dialog, and the program ends with 128 + the signal's number.

#ifndef _WIN32

#include "ShopGen.h"
#include "app/Application.h"
#include "app/Vellicor.h"
#include "app/fm_main.h"
#include "platform/Interrupt.h"
#include "platform/InterruptHandling.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/gui/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <filesystem>
#include <unistd.h>

namespace {

using testsupport::Rows;

std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Runs this one test again in a fresh process of this test program; what that run wrote when it
// failed there, empty when it passed.
std::string failureInAFreshProcess() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
    const testsupport::ProgramRun run = testsupport::runProgram("/proc/self/exe", {filter});
    return run.code == 0 ? std::string()
                         : "exit " + std::to_string(run.code) + "\n" + run.out + run.err;
}

// The row number of a caption "Converting Group N/M (...)", 0 for any other text. The timer that
// looks at it runs only when the run lets events through, so on a busy machine it may see group
// 4 or 5 rather than 3: any group from the third on is mid-run.
int groupRow(const QString& caption) {
    static const QRegularExpression pattern(QStringLiteral("^Converting Group (\\d+)/"));
    const auto match = pattern.match(caption);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

TEST(WindowInterrupt, SigtermDuringARunRollsBackWithoutADialogAndEndsTheProgram) {
    // A thread older than the handling (the database engine's, left by an earlier test) would
    // take the signal with its default action and end this test program.
    if (threadCount() > 1) {
        EXPECT_EQ(failureInAFreshProcess(), "");
        return;
    }
    platform::installInterruptHandling();
    platform::clearInterrupt();

    testsupport::FirebirdDb db("window-interrupt");
    shopgen::Options options;
    options.groups = 12;
    options.products = 1200;
    shopgen::fillLarge(db.connection(), options);
    const Rows glyphsBefore = db.table("TBL_PRODUCT_GLYPHS", "GLYPH_ID");
    const Rows groupsBefore = db.table("TBL_PRODUCT_GROUPS", "PRODUCT_GROUP");
    db.disconnect();

    testsupport::RegistrySandbox sandbox;
    sandbox.makeCurrentDatabase(db.path().string());

    // The operator ticks the box and presses Start; the signal comes while the third group
    // is being converted.
    testsupport::ModalDriver driver;
    bool started = false, signalled = false;
    QString captionAtSignal;
    QTimer operatorAndSender;
    QObject::connect(&operatorAndSender, &QTimer::timeout, [&] {
        TfmMain* window = app::fmMain();
        if (!window || !window->isVisible())
            return;
        if (!started) {
            started = true;
            window->cbBackup->setChecked(true);
            QTimer::singleShot(0, window->cmStart, &QToolButton::click);
        } else if (!signalled && window->running() && groupRow(window->lbStatus1->text()) >= 3) {
            signalled = true;
            captionAtSignal = window->lbStatus1->text();
            ::kill(::getpid(), SIGTERM);
        }
    });
    operatorAndSender.start(5);
    const int result = app::runVellicor(*static_cast<app::TApplication*>(qApp));
    operatorAndSender.stop();

    ASSERT_TRUE(signalled) << "the run ended before the third group";
    EXPECT_EQ(result, 128 + SIGTERM);
    EXPECT_TRUE(driver.seen().empty()) << driver.seen()[0].texts.join("|").toStdString();
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_EQ(app::fmMain(), nullptr);
    EXPECT_EQ(db.table("TBL_PRODUCT_GLYPHS", "GLYPH_ID"), glyphsBefore);
    EXPECT_EQ(db.table("TBL_PRODUCT_GROUPS", "PRODUCT_GROUP"), groupsBefore);
    platform::clearInterrupt();
}

TEST(WindowInterrupt, SigtermWhileAFailedRunsErrorWaitsClosesItAndEndsTheProgram) {
    if (threadCount() > 1) {
        EXPECT_EQ(failureInAFreshProcess(), "");
        return;
    }
    platform::installInterruptHandling();
    platform::clearInterrupt();

    // A key that is not a whole number in a group to convert: the run fails and says so.
    testsupport::FirebirdDb db("window-interrupt-failed");
    db.exec("insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) values (1, "
            "'Drinks', 'G1');"
            "insert into TBL_PRODUCTS (SID, SKU, POS_DESC, IS_ACTIVE) values (1, 11, 'Cola', 'Y');"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) values "
            "('ABC', 1, 1, 1)");
    const Rows glyphsBefore = db.table("TBL_PRODUCT_GLYPHS", "GLYPH_ID");
    db.disconnect();
    testsupport::RegistrySandbox sandbox;
    sandbox.makeCurrentDatabase(db.path().string());

    // The signal comes while the error message waits for the operator, who never answers.
    testsupport::ModalDriver driver;
    driver.then([](QWidget*) { ::kill(::getpid(), SIGTERM); });
    bool started = false;
    QTimer operatorTimer;
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        TfmMain* window = app::fmMain();
        if (started || !window || !window->isVisible())
            return;
        started = true;
        window->cbBackup->setChecked(true);
        QTimer::singleShot(0, window->cmStart, &QToolButton::click);
    });
    operatorTimer.start(5);
    const int result = app::runVellicor(*static_cast<app::TApplication*>(qApp));
    operatorTimer.stop();

    EXPECT_EQ(result, 128 + SIGTERM);
    ASSERT_EQ(driver.seen().size(), 1u);
    EXPECT_TRUE(
        driver.seen()[0].texts.join("|").contains(QStringLiteral("Error during processing")))
        << driver.seen()[0].texts.join("|").toStdString();
    EXPECT_EQ(driver.unexpected(), 0);
    EXPECT_EQ(app::fmMain(), nullptr);
    EXPECT_EQ(db.table("TBL_PRODUCT_GLYPHS", "GLYPH_ID"), glyphsBefore);
    platform::clearInterrupt();
}

} // namespace

#endif

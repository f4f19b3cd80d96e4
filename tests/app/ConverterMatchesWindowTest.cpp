/*
 * Builds the same sample database twice, converts one copy by clicking through the main window and
 * the other by running the converter as a separate process, then requires equal table snapshots.
 * The copies are also compared before conversion, so that a later difference points to the
 * conversions and not to the samples.
 */
#include "app/fm_main.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/dm_main.h"
#include "platform/TextConv.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/gui/ModalDriver.h"

#include "ShopGen.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

using testsupport::ModalDriver;
using testsupport::Rows;

// Returns the path as UTF-16, the form in which the test hands it to the data module. The
// connection is local, so it is gone before either conversion opens the file.
std::u16string makeSample(const std::filesystem::path& file) {
    testsupport::prepareEmbeddedEngine();
    const std::u16string location = platform::fromUtf8(file.string());
    data::Connection conx;
    shopgen::createShopDatabase(conx, location);
    shopgen::fillSample(conx);
    shopgen::finishShopDatabase(conx);
    return location;
}

using testsupport::snapshotTables;

TEST(ConverterMatchesWindow, SameSampleGivesTheSameDatabase) {
    testsupport::TempDir dir("vellicor-window-vs-converter");
    const auto byWindow = makeSample(dir / "window.fdb");
    const auto byProgram = makeSample(dir / "program.fdb");
    const Rows before = snapshotTables(byWindow);
    ASSERT_EQ(before, snapshotTables(byProgram));

    {
        dm_main::Tdm dm;
        dm.conx.setParam(u"Database", byWindow);
        TfmMain window(dm);
        window.show();
        window.cbBackup->setChecked(true);
        ModalDriver driver;
        // The answers are queued before the click, as the click returns only after both dialogs
        // have been closed.
        driver.then(ModalDriver::clickButton("Close"));
        driver.then(ModalDriver::clickButton("&Ok"));
        window.cmStart->click();
        ASSERT_EQ(driver.seen().size(), 2u);
        EXPECT_EQ(driver.seen()[0].title, "Warnings");
        EXPECT_FALSE(window.isVisible());
        dm.DataModuleDestroy();
    }
    const testsupport::ProgramRun converter = testsupport::runProgram(
        VELLICOR_CONVERT_EXE, {"--location", platform::toUtf8(byProgram), "--backup-done",
                               "--quiet", "--report", (dir / "report.txt").string()});
    ASSERT_EQ(converter.code, 0) << converter.err;

    const Rows converted = snapshotTables(byWindow);
    // Without this check, two conversions that both did nothing would pass as equal.
    EXPECT_NE(converted, before);
    EXPECT_EQ(snapshotTables(byProgram), converted);
}

} // namespace

#include "SampleRuns.h"

#include "ShopGen.h"

#include "data/Connection.h"
#include "data/Transaction.h"
#include "engine/ConversionRun.h"
#include "frontend/StartButton.h"

#include <functional>
#include <string>
#include <utility>

namespace render {

namespace {

// A chocolate bar with one button on till 1 whose key the suite never writes: the run reads the
// unconverted keys as whole numbers and stops at this one.
constexpr const char16_t* kBadProduct =
    u"insert into TBL_PRODUCTS (SID, SKU, DESCRIPTION, POS_DESC, IS_ACTIVE, RESALE_ITEM, "
    u"STANDARD_BAR, DEPT_ID) values (208, 2008, 'Hazelnut Bar 40g', 'HAZELNUT BAR', 'Y', 'Y', "
    u"null, 2)";
constexpr const char16_t* kBadButton =
    u"insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) values ('X9', 1, 20, "
    u"208)";

// The first group the run renumbers, changed and not committed.
constexpr const char16_t* kHoldGroup =
    u"update TBL_PRODUCT_GROUPS set DESCRIPTION = DESCRIPTION where PRODUCT_GROUP = 10";

void makeSampleShop(const std::u16string& location,
                    const std::function<void(data::Connection&)>& change) {
    data::Connection maker;
    shopgen::createShopDatabase(maker, location);
    shopgen::fillSample(maker);
    if (change)
        change(maker);
    shopgen::finishShopDatabase(maker);
}

// The window side of the Start sequence, keeping what it is asked to show. The backup box is
// ticked; the conversion runs on this thread, since nothing is drawn meanwhile.
class RecordingWindow : public frontend::StartButtonWindow {
public:
    RunShown shown;

    bool backupTicked() const override { return true; }
    void showError(const std::u16string& message) override { shown.error = message; }
    void showInfo(const std::u16string&) override { shown.finished = true; }
    void showWarnings(const std::u16string&, platform::TextLines text) override {
        shown.report = std::move(text);
    }
    void setRunning(bool) override {}
    void runConversion(const std::function<void(engine::ConversionObserver&)>& work) override {
        struct Silent : engine::ConversionObserver {
            void groupProgress(int, int, const std::u16string&) override {}
            void productProgress(int, int, const std::u16string&) override {}
        } observer;
        work(observer);
    }
    void closeWindow() override {}
};

// Makes the sample shop at location, lets change add to it, then runs the Start sequence on it.
RunShown runOnSampleShop(const std::u16string& location,
                         const std::function<void(data::Connection&)>& change) {
    makeSampleShop(location, change);
    data::Connection conx;
    conx.setParam(u"Database", location);
    RecordingWindow window;
    frontend::runStartButton(window, conx);
    return std::move(window.shown);
}

} // namespace

RunShown convertSampleShop(const std::u16string& location) {
    return runOnSampleShop(location, {});
}

RunShown convertFailingShop(const std::u16string& location) {
    return runOnSampleShop(location, [](data::Connection& conx) {
        data::Transaction transaction(conx);
        transaction.executeImmediate(kBadProduct);
        transaction.executeImmediate(kBadButton);
        transaction.commit();
    });
}

std::string howItEnded(const RunShown& run) {
    if (run.error)
        return "the run failed";
    return run.finished ? "the run finished" : "the run ended without a message (a stop)";
}

HeldSampleShop::HeldSampleShop(const std::u16string& location) {
    makeSampleShop(location, {});
    fTill.setParam(u"Database", location);
    fHold = std::make_unique<data::Transaction>(fTill);
    fHold->executeImmediate(kHoldGroup);
}

HeldSampleShop::~HeldSampleShop() {
    try {
        release();
    } catch (...) {
        // The server ends the hold with the connection in any case.
    }
}

void HeldSampleShop::release() {
    fHold.reset(); // rolled back
    fTill.close();
}

void dropQuietly(const std::u16string& location) noexcept {
    try {
        data::Connection connection;
        connection.setParam(u"Database", location);
        connection.open();
        connection.dropDatabase();
    } catch (...) {
        // Never made: nothing to drop.
    }
}

} // namespace render

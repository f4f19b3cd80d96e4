// The run driver on its own, with a window stand-in whose events run on the test's thread: the
// work on a thread of its own, its news posted to the window's thread and shown there in order,
// and the wait for the database counted while a till holds a row.

#include "frontend/RunDriver.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "frontend/WindowTexts.h"
#include "platform/Failure.h"
#include "platform/TextConv.h"
#include "testsupport/ShopDb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using frontend::StatusLine;

// A window: posts land in a queue that its event loop, on the thread that made it, works off.
class WindowStandIn : public frontend::RunHost {
public:
    struct Shown {
        StatusLine line;
        std::u16string text;
        bool now;
    };

    frontend::RunDriver driver{*this};
    const std::thread::id thread = std::this_thread::get_id();
    std::vector<Shown> shown;
    std::vector<std::thread::id> postedFrom;
    bool shownOffThread = false;
    int deliveries = 0;
    // Called on the window's thread with every text shown (a till that lets go, say).
    std::function<void(const Shown&)> onShown;

    void post() override {
        {
            const std::lock_guard<std::mutex> hold(fLock);
            postedFrom.push_back(std::this_thread::get_id());
            ++fPending;
        }
        fWake.notify_all();
    }
    void runEvents() override {
        fEnded = false;
        while (!fEnded) {
            {
                std::unique_lock<std::mutex> hold(fLock);
                fWake.wait(hold, [&] { return fPending > 0; });
                --fPending;
            }
            ++deliveries;
            driver.deliver();
        }
    }
    void endEvents() override { fEnded = true; }
    void showStatus(StatusLine line, const std::u16string& text, bool now) override {
        shownOffThread |= std::this_thread::get_id() != thread;
        shown.push_back({line, text, now});
        if (onShown)
            onShown(shown.back());
    }

    std::vector<std::u16string> texts(StatusLine line) const {
        std::vector<std::u16string> found;
        for (const Shown& s : shown)
            if (s.line == line && (found.empty() || found.back() != s.text))
                found.push_back(s.text);
        return found;
    }

private:
    std::mutex fLock;
    std::condition_variable fWake;
    int fPending = 0;
    bool fEnded = false;
};

TEST(RunDriver, TheWorkRunsOnAThreadOfItsOwnAndItsNewsIsShownOnTheWindowsThreadInOrder) {
    WindowStandIn window;
    std::thread::id workThread;
    window.driver.run([&](engine::ConversionObserver& observer) {
        workThread = std::this_thread::get_id();
        observer.stepStarted(engine::RunStep::RemovingRepeatedKeys);
        observer.groupProgress(1, 2, u"Drinks");
        observer.productProgress(1, 1, u"Cola");
        observer.groupProgress(2, 2, u"Snacks");
        observer.stepStarted(engine::RunStep::Saving);
        observer.stepStarted(engine::RunStep::ListingRepeatedDescriptions);
    });
    EXPECT_NE(workThread, window.thread);
    EXPECT_FALSE(window.shownOffThread);
    ASSERT_FALSE(window.postedFrom.empty());
    for (const std::thread::id& from : window.postedFrom)
        EXPECT_NE(from, window.thread);
    EXPECT_FALSE(window.driver.running());

    // Captions that came in one batch leave out the ones overtaken, never a step.
    const auto group = window.texts(StatusLine::Group);
    ASSERT_GE(group.size(), 4u);
    EXPECT_EQ(group.front(), u"Removing repeated keys...");
    EXPECT_EQ(group[group.size() - 3], u"Converting Group 2/2 (Snacks)");
    EXPECT_EQ(group[group.size() - 2], u"Saving...");
    EXPECT_EQ(group.back(), u"Listing repeated descriptions...");
    EXPECT_EQ(window.driver.lines().text(StatusLine::Product), frontend::kNoStatus);
    // A step clears the second line and is painted at once.
    for (const auto& s : window.shown) {
        if (s.line == StatusLine::Product && s.text == frontend::kNoStatus) {
            EXPECT_TRUE(s.now);
        }
    }

    window.driver.lines().restore();
    EXPECT_EQ(window.driver.lines().text(StatusLine::Group), u"Converting Group 2/2 (Snacks)");
    EXPECT_EQ(window.driver.lines().text(StatusLine::Product), u"Converting Product 1/1 (Cola)");
}

TEST(RunDriver, AFailureOfTheWorkPassesOnOnceWhatItToldIsShown) {
    WindowStandIn window;
    try {
        window.driver.run([](engine::ConversionObserver& observer) {
            observer.groupProgress(3, 3, u"Tobacco");
            throw platform::Failure("the database went away");
        });
        FAIL() << "the failure did not pass on";
    } catch (const platform::Failure& failure) {
        EXPECT_STREQ(failure.what(), "the database went away");
    }
    EXPECT_EQ(window.driver.lines().text(StatusLine::Group), u"Converting Group 3/3 (Tobacco)");
    EXPECT_FALSE(window.driver.running());

    // A post that arrives after its run has ended shows nothing.
    const std::size_t before = window.shown.size();
    window.driver.deliver();
    EXPECT_EQ(window.shown.size(), before);

    // The next run starts afresh and goes through.
    window.driver.run(
        [](engine::ConversionObserver& observer) { observer.productProgress(1, 1, u"Cola"); });
    EXPECT_EQ(window.driver.lines().text(StatusLine::Product), u"Converting Product 1/1 (Cola)");
}

// The run goes quiet, then hears again: the second line counts the seconds, then says what it
// said before.
TEST(RunDriver, ASilenceOfASecondIsCountedAndAnAnswerEndsIt) {
    WindowStandIn window;
    window.driver.run([](engine::ConversionObserver& observer) {
        observer.productProgress(4, 9, u"Cola");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        observer.productSkipped({}, engine::SkipReason::AlreadyConverted); // an answer
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    });
    const auto product = window.texts(StatusLine::Product);
    ASSERT_EQ(product.size(), 3u);
    EXPECT_EQ(product[0], u"Converting Product 4/9 (Cola)");
    EXPECT_EQ(product[1], frontend::waitCaption(1));
    EXPECT_EQ(product[2], u"Converting Product 4/9 (Cola)");
}

// A till holds a row that pass 1 must change: while the run's statement waits for it, the
// window's thread is free and shows the seconds counting; once the till lets go the run goes
// through.
TEST(RunDriver, AStatementWaitingForARowATillHoldsIsCountedOnTheWindowsThread) {
    testsupport::ShopDb db;
    db.department(1, "Shop");
    db.group(1, "Drinks");
    db.product(testsupport::ProductRow(1, 1, "Cola"));
    db.glyph("7", 1, 1, 1);
    db.glyph("7", 2, 1, 1);

    data::Connection till;
    till.setParam(u"Database", db.dm().conx.param(u"Database"));
    std::optional<data::Transaction> held;
    held.emplace(till);
    data::Query hold(*held);
    hold.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 6 where BUTTON = '7' and TILL_ID = 2");
    hold.execute();
    ASSERT_EQ(hold.rowsAffected(), 1);
    // Long enough for the wait to be seen; a driver that shows nothing lets the run fail.
    db.dm().conx.setParam(u"LockTimeout", u"15");

    WindowStandIn window;
    std::u16string groupLineAtWait;
    window.onShown = [&](const WindowStandIn::Shown& shown) {
        if (held && shown.text == frontend::waitCaption(2)) {
            groupLineAtWait = window.driver.lines().text(StatusLine::Group);
            held->rollback(); // the till is done
            held.reset();
        }
    };
    data::Transaction transaction(db.dm().conx);
    window.driver.run([&](engine::ConversionObserver& observer) {
        engine::convertAndReport(transaction, observer, engine::RunMode::Convert,
                                 [](const engine::DuplicateRow&) {});
    });

    EXPECT_FALSE(held.has_value()) << "the wait was never shown";
    EXPECT_FALSE(window.shownOffThread);
    EXPECT_EQ(groupLineAtWait, u"Removing repeated keys...");
    const auto product = window.texts(StatusLine::Product);
    ASSERT_GE(product.size(), 3u);
    EXPECT_EQ(product[1], frontend::waitCaption(1));
    EXPECT_EQ(product[2], frontend::waitCaption(2));
    // The wait ended with the answer: the steps after it cleared the line, and the end of the
    // run shows the conversion's last captions.
    EXPECT_EQ(window.driver.lines().text(StatusLine::Product), frontend::kNoStatus);
    window.driver.lines().restore();
    EXPECT_EQ(window.driver.lines().text(StatusLine::Product), u"Converting Product 1/1 (Cola)");
    EXPECT_EQ(db.rows("select BUTTON, TILL_ID from TBL_PRODUCT_GLYPHS"),
              (testsupport::Rows{{"P01101101", "0"}}));
}

} // namespace

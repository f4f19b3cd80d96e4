// The program's own handling of SIGINT, SIGTERM and SIGHUP, in this test process: the signal is
// recorded and heard, and the database client library, loaded afterwards, never shuts its
// connections down on it.

#ifndef _WIN32

#include "platform/InterruptHandling.h"
#include "app/engine/ConversionRun.h"
#include "data/Transaction.h"
#include "platform/Interrupt.h"
#include "support/FirebirdDb.h"
#include "support/ShopDb.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Collects what a listener hears.
class Heard {
public:
    platform::InterruptListener::Callback callback() {
        return [this](int signal) {
            const std::lock_guard lock(fMutex);
            fSignals.push_back(signal);
            fChanged.notify_all();
        };
    }
    // Waits until count signals are heard (or a generous deadline, so a lost signal fails).
    std::vector<int> waitFor(std::size_t count) {
        std::unique_lock lock(fMutex);
        fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fSignals.size() >= count; });
        return fSignals;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<int> fSignals;
};

TEST(InterruptHandling, EachSignalIsRecordedAndHeardWhileTheDatabaseConnectionStaysUsable) {
    platform::installInterruptHandling();
    ASSERT_TRUE(platform::interruptHandlingInstalled());
    // Loaded and attached after the handling: the library's threads and handlers come now.
    testsupport::FirebirdDb db("signals");
    db.exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('1', 1)");

    Heard heard;
    const platform::InterruptListener listener(heard.callback());
    std::vector<int> sent;
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        platform::clearInterrupt();
        ::kill(::getpid(), signal);
        sent.push_back(signal);
        EXPECT_EQ(heard.waitFor(sent.size()), sent);
        EXPECT_EQ(platform::interruptSignal(), signal);
        EXPECT_THROW(platform::throwIfInterrupted(), platform::Interrupted);
        // The library did not take the signal for its own shutdown: the attachment still works.
        db.exec("update TBL_PRODUCT_GLYPHS set TILL_ID = TILL_ID + 1");
    }
    EXPECT_EQ(db.rows("select TILL_ID from TBL_PRODUCT_GLYPHS"), (testsupport::Rows{{"4"}}));
    platform::clearInterrupt();
}

TEST(InterruptHandling, ThreadsStartedLaterLeaveTheSignalsToTheWatchingThread) {
    platform::installInterruptHandling();
    sigset_t mask;
    sigemptyset(&mask);
    std::thread([&mask] { pthread_sigmask(SIG_BLOCK, nullptr, &mask); }).join();
    for (int signal : platform::kInterruptSignals)
        EXPECT_EQ(sigismember(&mask, signal), 1) << signal;
}

TEST(InterruptHandling, OnlyListenersStillRegisteredAreTold) {
    platform::installInterruptHandling();
    platform::clearInterrupt();
    Heard stays, goes;
    // Registered first, so that it would be told before the other if it were still there.
    std::optional<platform::InterruptListener> leaving(std::in_place, goes.callback());
    const platform::InterruptListener staying(stays.callback());
    leaving.reset();
    ::kill(::getpid(), SIGTERM);
    EXPECT_EQ(stays.waitFor(1), std::vector<int>{SIGTERM});
    EXPECT_TRUE(goes.waitFor(0).empty());
    // A second signal is heard too; the request recorded stays the first one.
    ::kill(::getpid(), SIGHUP);
    EXPECT_EQ(stays.waitFor(2), (std::vector<int>{SIGTERM, SIGHUP}));
    EXPECT_EQ(platform::interruptSignal(), SIGTERM);
    EXPECT_EQ(platform::interruptExitCode(SIGTERM), 143);
    platform::clearInterrupt();
}

// Once the commit has begun a signal cancels nothing: the report of what was committed is read to
// its end, and the stop stays recorded for the front end to honour afterwards. The listeners are
// the front ends': one cancels the running statement, the other (told after it) lets the report
// go on only once that cancel was sent.
TEST(InterruptHandling, ASignalAfterTheCommitLetsTheDuplicateReportFinish) {
    platform::installInterruptHandling();
    platform::clearInterrupt();
    testsupport::ShopDb db;
    db.department(1, "Shop");
    db.group(1, "Drinks");
    constexpr int kProducts = 40;
    for (int sid = 1; sid <= kProducts; ++sid) {
        db.product(testsupport::ProductRow(sid, sid, "Twin " + std::to_string((sid + 1) / 2)));
        db.glyph(std::to_string(100 + sid), 1, 1, sid);
    }
    data::Connection& conx = db.dm().conx;
    const platform::InterruptListener cancel([&conx](int) { conx.cancelRunningStatement(); });
    Heard heard;
    const platform::InterruptListener told(heard.callback());

    testsupport::RecordingObserver observer;
    std::vector<int32_t> reported;
    const auto signalOnFirstRow = [&](const app::DuplicateRow& row) {
        if (reported.empty()) {
            ::kill(::getpid(), SIGTERM);
            heard.waitFor(1);
        }
        reported.push_back(row.sku);
    };
    {
        data::Transaction transaction(conx);
        EXPECT_NO_THROW(
            app::convertAndReport(transaction, observer, app::RunMode::Convert, signalOnFirstRow));
    }
    EXPECT_EQ(reported.size(), static_cast<std::size_t>(kProducts));
    EXPECT_EQ(platform::interruptSignal(), SIGTERM);
    EXPECT_EQ(db.rows("select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting 'P01'"),
              (testsupport::Rows{{"20"}}));
    platform::clearInterrupt();
}

} // namespace

#endif

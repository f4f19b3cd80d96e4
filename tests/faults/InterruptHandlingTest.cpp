// The program's own handling of SIGINT, SIGTERM and SIGHUP, in this test process: the signal is
// recorded and heard, and the database client library, loaded afterwards, never shuts its
// connections down on it.

#ifndef _WIN32

#include "platform/InterruptHandling.h"
#include "platform/Interrupt.h"
#include "testsupport/FirebirdDb.h"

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

} // namespace

#endif

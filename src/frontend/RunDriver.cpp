/*
 * Runs the work on one thread and a quiet watcher on another while the window's thread handles
 * events. Both threads change fNews under fLock and post to the host; deliver, on the window's
 * thread, empties it into the status lines. The posted flag lets many changes share one post. The
 * work's end is itself news: the deliver that sees it ends the host's events, after which run
 * joins both threads, delivers what is left and rethrows the work's failure.
 */
#include "frontend/RunDriver.h"

#include "frontend/WindowTexts.h"

#include <exception>
#include <thread>

namespace frontend {

// The run's observer, on the run's thread: it notes what the run tells, and that it still hears
// from the database.
class RunDriver::Relay : public engine::ConversionObserver {
public:
    explicit Relay(RunDriver& driver) : fDriver(driver) {}

    void groupProgress(int row, int total, const std::u16string& description) override {
        // Only the latest caption is kept, so rows converted between two deliveries are never
        // drawn; steps are queued instead.
        fDriver.tell(
            [&](News& news) { news.group = engine::groupCaption(row, total, description); });
    }
    void productProgress(int row, int total, const std::u16string& posDescription) override {
        fDriver.tell(
            [&](News& news) { news.product = engine::productCaption(row, total, posDescription); });
    }
    void stepStarted(engine::RunStep step) override {
        fDriver.tell([step](News& news) { news.steps.push_back(step); });
    }
    // This and the callbacks below show nothing, but they move the time of the last answer, so the
    // watcher sees the run is not quiet.
    void repeatedKeyRow(const engine::GlyphRow&, bool) override { fDriver.heard(); }
    void groupConverted(int32_t, const std::u16string&, int32_t, int32_t) override {
        fDriver.heard();
    }
    void groupSkipped(int32_t, const std::u16string&) override { fDriver.heard(); }
    void productRekeyed(const engine::GlyphRow&, const std::u16string&) override {
        fDriver.heard();
    }
    void productSkipped(const engine::GlyphRow&, engine::SkipReason) override { fDriver.heard(); }
    void duplicateRowRead() override { fDriver.heard(); }

private:
    RunDriver& fDriver;
};

RunDriver::RunDriver(RunHost& host)
    : fHost(host), fLines([&host](StatusLine line, const std::u16string& text, bool now) {
          // The lambda holds a reference to the host, which must therefore outlive the driver.
          host.showStatus(line, text, now);
      }) {}

RunDriver::~RunDriver() = default;

long long RunDriver::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RunDriver::heard() {
    // Relaxed order is enough: the time stands alone and no other data is published through it.
    fLastHeardMs.store(nowMs(), std::memory_order_relaxed);
}

template <typename Change>
void RunDriver::tell(Change change) {
    heard();
    bool post = false;
    {
        const std::lock_guard<std::mutex> hold(fLock);
        change(fNews);
        // Whatever was told came with an answer: a wait shown is over.
        fNews.quietSeconds = 0;
        post = !fNews.posted;
        fNews.posted = true;
    }
    // Posted with the lock released, since deliver takes the same lock.
    if (post)
        fHost.post();
}

void RunDriver::watchQuiet() {
    std::unique_lock<std::mutex> hold(fLock);
    while (!fNews.ended) {
        // Waking early does no harm: the end is tested again and the quiet time is measured
        // afresh.
        fWake.wait_for(hold, kQuietTick);
        if (fNews.ended)
            break;
        // Read under the lock, so that an answer told meanwhile is not undone by a stale count.
        const long long quiet = nowMs() - fLastHeardMs.load(std::memory_order_relaxed);
        // Whole seconds, so 2350 ms past the threshold's start of counting shows as 2, and ticks
        // at 2400 and 2600 ms post nothing new.
        const int seconds = quiet >= kQuietBeforeWaitMs ? static_cast<int>(quiet / 1000) : 0;
        if (seconds == fNews.quietSeconds)
            continue;
        fNews.quietSeconds = seconds;
        if (!fNews.posted) {
            fNews.posted = true;
            hold.unlock();
            fHost.post();
            hold.lock();
        }
    }
}

void RunDriver::run(const Work& work) {
    {
        const std::lock_guard<std::mutex> hold(fLock);
        fNews = News{};
    }
    // Starts the quiet time at this run, not at the last answer of an earlier one.
    heard();
    fRunning = fLive = true;

    Relay relay(*this);
    std::exception_ptr failure;
    {
        std::jthread worker([&] {
            try {
                work(relay);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is carried
                // over and read only after the join.
                failure = std::current_exception();
            }
            // Told after the failure is stored, on success and failure alike; without it neither
            // the events nor the watcher would end.
            tell([](News& news) { news.ended = true; });
            fWake.notify_all();
        });
        std::jthread watcher([this] { watchQuiet(); });
        fEventsRunning = true;
        fHost.runEvents();
        fEventsRunning = false;
        // Ended early by a stop of the whole program: the work stops at its next step.
        worker.join();
        watcher.join();
    }
    // Shows news whose post was not handled before the events ended; fLive must still be true
    // here.
    deliver();
    fLive = false;
    fRunning = false;
    // Rethrown last, so the driver is ready for another run.
    if (failure)
        std::rethrow_exception(failure);
}

void RunDriver::deliver() {
    News news;
    {
        const std::lock_guard<std::mutex> hold(fLock);
        news.steps.swap(fNews.steps);
        news.group.swap(fNews.group);
        news.product.swap(fNews.product);
        news.quietSeconds = fNews.quietSeconds;
        news.ended = fNews.ended;
        // Cleared under the same lock that takes the news, so a later change posts again and none
        // is left waiting.
        fNews.posted = false;
    }
    if (!fLive)
        return; // a post that arrived after its run had ended
    // Removing the repeated keys comes before the groups, every other step after them.
    const auto showSteps = [&](bool beforeGroups) {
        for (const engine::RunStep step : news.steps)
            if ((step == engine::RunStep::RemovingRepeatedKeys) == beforeGroups)
                fLines.step(stepCaption(step));
    };
    // One batch may hold steps from both sides of the groups; showing them in the run's order
    // leaves the latest text on the lines.
    showSteps(true);
    if (news.group)
        fLines.group(*news.group);
    if (news.product)
        fLines.product(*news.product);
    showSteps(false);
    fLines.quiet(news.quietSeconds);
    if (news.ended && fEventsRunning) {
        // Cleared first, so endEvents is called at most once a run, and not after the events have
        // already ended.
        fEventsRunning = false;
        fHost.endEvents();
    }
}

} // namespace frontend

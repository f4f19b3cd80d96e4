#pragma once

#include "engine/ConversionRun.h"
#include "frontend/StatusLines.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace frontend {

// What the run driver needs of a window. Everything is called on the window's thread, except
// post.
class RunHost {
public:
    virtual ~RunHost() = default;
    // From any thread, without blocking: asks the window's thread to call RunDriver::deliver
    // soon (Qt: a queued call; Win32: a posted message).
    virtual void post() = 0;
    // Runs the window's events (painting, input) until endEvents is called, or until the whole
    // program is asked to stop.
    virtual void runEvents() = 0;
    virtual void endEvents() = 0;
    // Shows a status line's text (see StatusLines::Show).
    virtual void showStatus(StatusLine line, const std::u16string& text, bool now) = 0;
};

// Drives a run the same way for every window: the work on a thread of its own, its progress and
// steps posted to the window's thread and shown there through the status lines, and the wait
// for the database counted once the run has heard nothing for a second. The window keeps
// painting and taking input throughout; it shows only what the driver hands it.
class RunDriver {
public:
    using Work = std::function<void(engine::ConversionObserver&)>;

    explicit RunDriver(RunHost& host);
    ~RunDriver();
    RunDriver(const RunDriver&) = delete;
    RunDriver& operator=(const RunDriver&) = delete;

    // On the window's thread: runs work on a thread of its own and the window's events
    // meanwhile; returns once work has ended, with everything it told shown, and passes its
    // failure on. A stop of the whole program ends the events early; the work, told of the stop
    // as well, is then waited for.
    void run(const Work& work);
    // On the window's thread, for each post: shows what the run told since the last one.
    void deliver();
    // A run is under way.
    bool running() const { return fRunning; }

    // The status lines, also outside a run (a step of the Start sequence, the end of a run).
    StatusLines& lines() { return fLines; }

    // How often the driver looks whether the run has gone quiet.
    static constexpr std::chrono::milliseconds kQuietTick{200};

private:
    class Relay;
    // What the run has told since the window last looked: written on the run's threads, taken
    // on the window's, under the lock.
    struct News {
        std::vector<engine::RunStep> steps; // begun since the window last looked, in order
        std::optional<std::u16string> group, product; // the latest captions not yet shown
        int quietSeconds = 0;
        bool ended = false;  // the work has returned or failed
        bool posted = false; // a post is on its way to the window's thread
    };

    // Changes the news and posts it to the window unless a post is already on its way.
    template <typename Change>
    void tell(Change change);
    void heard();
    // On a thread of its own during a run: tells the seconds without an answer as they pass.
    void watchQuiet();
    static long long nowMs();

    RunHost& fHost;
    StatusLines fLines;
    bool fRunning = false;
    bool fLive = false;          // the window shows the news of the run under way
    bool fEventsRunning = false; // the host runs its events for the run under way

    std::mutex fLock;
    std::condition_variable fWake; // the work has ended
    News fNews;
    std::atomic<long long> fLastHeardMs{0};
};

} // namespace frontend

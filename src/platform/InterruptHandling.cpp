#include "platform/InterruptHandling.h"

#include "platform/Failure.h"
#include "platform/Interrupt.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#endif

namespace platform {

namespace {

// Never destroyed: the watching thread may still take a signal while the program exits.
struct Listeners {
    std::mutex mutex;
    std::vector<InterruptListener::Callback*> callbacks;
};
Listeners& listeners() {
    static auto* all = new Listeners;
    return *all;
}

std::atomic<bool> gInstalled{false};
#ifndef _WIN32
// The signals the watching thread waits for; set once before that thread starts.
sigset_t gWaited;
#endif

#ifndef _WIN32
void tellListeners(int signal) {
    Listeners& all = listeners();
    const std::lock_guard lock(all.mutex);
    for (auto* callback : all.callbacks) {
        try {
            (*callback)(signal);
        } catch (...) {
            // A listener that fails must not end the watching thread or keep others from hearing.
        }
    }
}

sigset_t interruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kInterruptSignals)
        sigaddset(&set, signal);
    return set;
}

void watch(sigset_t set) {
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        requestInterrupt(signal);
        tellListeners(signal);
    }
}
#endif

} // namespace

#ifndef _WIN32
static_assert(SIGINT == kInterruptSignals[0] && SIGTERM == kInterruptSignals[1] &&
              SIGHUP == kInterruptSignals[2]);
#endif

void installInterruptHandling() {
#ifndef _WIN32
    bool expected = false;
    if (!gInstalled.compare_exchange_strong(expected, true))
        return;
    const sigset_t blocked = interruptSet();
    if (const int error = pthread_sigmask(SIG_BLOCK, &blocked, nullptr); error != 0)
        throw Failure(std::string("Cannot block the interrupt signals: ") + std::strerror(error));
    // A signal that the parent asked to ignore (nohup, a background job of a script) stays
    // ignored: it is blocked like the others, so that no library handler takes it, but nobody
    // waits for it.
    sigset_t waited = blocked;
    for (int signal : kInterruptSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            sigdelset(&waited, signal);
    }
    gWaited = waited;
    std::thread(watch, waited).detach();
#endif
}

bool interruptHandlingInstalled() noexcept {
    return gInstalled.load();
}

InterruptListener::InterruptListener(Callback callback) : fCallback(std::move(callback)) {
    Listeners& all = listeners();
    const std::lock_guard lock(all.mutex);
    all.callbacks.push_back(&fCallback);
}

InterruptListener::~InterruptListener() {
    Listeners& all = listeners();
    const std::lock_guard lock(all.mutex);
    all.callbacks.erase(std::remove(all.callbacks.begin(), all.callbacks.end(), &fCallback),
                        all.callbacks.end());
}

int pendingInterruptSignal() noexcept {
#ifndef _WIN32
    if (!gInstalled.load())
        return 0;
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return 0;
    for (int signal : kInterruptSignals)
        if (sigismember(&pending, signal) == 1 && sigismember(&gWaited, signal) == 1)
            return signal;
#endif
    return 0;
}

int interruptExitCode(int signal) noexcept {
    return 128 + signal;
}

} // namespace platform

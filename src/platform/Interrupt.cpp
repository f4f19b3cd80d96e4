#include "platform/Interrupt.h"

#include "platform/InterruptHandling.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// -1: none; otherwise the signal number (0 for a request that came from no signal).
std::atomic<int> gRequest{-1};
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");

// A signal already sent but still waiting for the watching thread counts as a request: the
// thread may not have had a core yet, and a run must not commit after the signal.
void notePendingSignal() noexcept {
    if (gRequest.load() < 0)
        if (const int pending = pendingInterruptSignal(); pending > 0)
            requestInterrupt(pending);
}

} // namespace

Interrupted::Interrupted(int signal) noexcept : fSignal(signal) {
    if (signal > 0)
        std::snprintf(fText, sizeof fText, "Interrupted by signal %d", signal);
    else
        std::snprintf(fText, sizeof fText, "Interrupted");
}

void requestInterrupt(int signal) noexcept {
    int none = -1;
    gRequest.compare_exchange_strong(none, signal < 0 ? 0 : signal);
}

bool interruptRequested() noexcept {
    notePendingSignal();
    return gRequest.load() >= 0;
}

int interruptSignal() noexcept {
    const int request = gRequest.load();
    return request > 0 ? request : 0;
}

void clearInterrupt() noexcept {
    gRequest.store(-1);
}

void throwIfInterrupted() {
    notePendingSignal();
    const int request = gRequest.load();
    if (request >= 0)
        throw Interrupted(request);
}

} // namespace platform

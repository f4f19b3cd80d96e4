#include "platform/Interrupt.h"

#include <atomic>
#include <string>

namespace platform {

namespace {

// -1: none; otherwise the signal number (0 for a request that came from no signal).
std::atomic<int> gRequest{-1};
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");

std::string describe(int signal) {
    return signal > 0 ? "Interrupted by signal " + std::to_string(signal) : "Interrupted";
}

} // namespace

Interrupted::Interrupted(int signal) : std::runtime_error(describe(signal)), fSignal(signal) {}

void requestInterrupt(int signal) noexcept {
    int none = -1;
    gRequest.compare_exchange_strong(none, signal < 0 ? 0 : signal);
}

bool interruptRequested() noexcept {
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
    const int request = gRequest.load();
    if (request >= 0)
        throw Interrupted(request);
}

} // namespace platform

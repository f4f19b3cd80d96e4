#pragma once

namespace platform {

// A request from outside (a signal, the window system) to stop the work at its next step. The
// flag is process-wide and may be set from any thread; long work polls it at every step and
// ends through Interrupted, so that whatever it holds (a transaction) is released on the way out.
// A stop is no failure: it derives from no exception type at all, not even std::exception, so
// that no handler of failures (platform::Failure, std::exception) can take it by accident, and a
// handler that must tell the two apart needs no particular order. Only a handler that names it
// (or catches everything and passes it on) sees it.
class Interrupted {
public:
    explicit Interrupted(int signal) noexcept;
    Interrupted(const Interrupted&) noexcept = default;
    Interrupted& operator=(const Interrupted&) noexcept = default;
    virtual ~Interrupted() = default;
    // "Interrupted by signal N", or "Interrupted" for a stop asked for otherwise.
    const char* what() const noexcept { return fText; }
    // The signal that asked for the stop; 0 when it came from elsewhere.
    int signal() const noexcept { return fSignal; }

private:
    int fSignal;
    // Held in place, so that copying a stop never fails.
    char fText[40];
};

// Records the request; the first one wins. Safe to call from a signal handler.
void requestInterrupt(int signal) noexcept;
bool interruptRequested() noexcept;
// The signal of the recorded request, 0 when there is none (or it came from no signal).
int interruptSignal() noexcept;
// Forgets the request (for tests, and for a program that has finished stopping).
void clearInterrupt() noexcept;
// Throws Interrupted when a request is recorded.
void throwIfInterrupted();

} // namespace platform

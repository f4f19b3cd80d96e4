#include "platform/InterruptHandling.h"

#include "platform/Failure.h"
#include "platform/Interrupt.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstring>
#include <pthread.h>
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

#ifndef _WIN32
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
#else
// Windows calls it on a thread of its own for each console event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signal = consoleEventSignal(event);
    if (signal == 0)
        return FALSE;
    requestInterrupt(signal);
    tellListeners(signal);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // For a close, a logoff or a shutdown Windows ends the process as soon as this returns (and
    // after about 5 s whatever it does): waiting here gives the run that time to roll back and
    // the program to write its last line and exit, which ends this thread too.
    Sleep(INFINITE);
    return TRUE;
}
#endif

} // namespace

#ifdef _WIN32
static_assert(CTRL_C_EVENT == 0 && CTRL_BREAK_EVENT == 1 && CTRL_CLOSE_EVENT == 2 &&
              CTRL_LOGOFF_EVENT == 5 && CTRL_SHUTDOWN_EVENT == 6);
#else
static_assert(SIGINT == kInterruptSignals[0] && SIGTERM == kInterruptSignals[1] &&
              SIGHUP == kInterruptSignals[2]);
#endif

int consoleEventSignal(unsigned long event) noexcept {
    switch (event) {
    case 0: // CTRL_C_EVENT
    case 1: // CTRL_BREAK_EVENT
        return kInterruptSignals[0];
    case 2: // CTRL_CLOSE_EVENT
        return kInterruptSignals[2];
    case 5: // CTRL_LOGOFF_EVENT
    case 6: // CTRL_SHUTDOWN_EVENT
        return kInterruptSignals[1];
    default:
        return 0;
    }
}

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
#else
    bool expected = false;
    if (!gInstalled.compare_exchange_strong(expected, true))
        return;
    // Ctrl+C that the parent disabled for this process (CREATE_NEW_PROCESS_GROUP, start /b)
    // stays disabled, as an ignored signal does on Linux: Windows then calls no handler for it.
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE))
        throw Failure("Cannot take the console's Ctrl+C over: error " +
                      std::to_string(GetLastError()));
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

#pragma once

#include <functional>

namespace platform {

// SIGINT, SIGTERM and SIGHUP taken by the program itself. Called first thing in main, before any
// thread starts and before the database client library is loaded: the three signals are blocked
// in the calling thread, so every thread started later inherits the block and no handler of a
// library (the database client's own shutdown on SIGINT and SIGTERM) ever runs. One watching
// thread takes them with sigwait and, for each, records the request (requestInterrupt, the first
// one wins) and then runs every listener below, on the watching thread.
// Calling it again does nothing.
// On Windows, where none of these signals exists, a console control handler takes the console's
// events instead and records each as the signal that means the same on Linux
// (consoleEventSignal), then runs the listeners on the thread Windows calls it on. For Ctrl+C
// and Ctrl+Break it returns at once; for a close, a logoff or a shutdown it holds the process
// open until the program exits by itself, which Windows allows for about 5 s only. Only a
// console program calls it there: the window program ends through its window messages.
void installInterruptHandling();
bool interruptHandlingInstalled() noexcept;

// The signals that installInterruptHandling takes, for tests and documentation.
inline constexpr int kInterruptSignals[] = {2 /*SIGINT*/, 15 /*SIGTERM*/, 1 /*SIGHUP*/};

// The signal a Windows console event is taken as (0 for an event not taken): Ctrl+C and
// Ctrl+Break SIGINT (exit 130: both are the keyboard's stop), the console window closed SIGHUP
// (129: the terminal went away), a logoff or a shutdown SIGTERM (143: the system asks the
// program to end). Pure, on every system, with the Windows event numbers.
int consoleEventSignal(unsigned long event) noexcept;

// A listener told of every signal taken, on the watching thread, after the request is recorded:
// a front end wakes its own thread with it (post an event, never block), a data module cancels
// the statement that runs now. Registered while the object lives; the destructor waits for a
// call that is running, so whatever the listener refers to may be destroyed right after it.
class InterruptListener {
public:
    using Callback = std::function<void(int signal)>;
    explicit InterruptListener(Callback callback);
    ~InterruptListener();
    InterruptListener(const InterruptListener&) = delete;
    InterruptListener& operator=(const InterruptListener&) = delete;

private:
    Callback fCallback;
};

// A signal of the three that has been sent but not yet taken by the watching thread (0 when none):
// polled where a late stop would be wrong (right before a commit), so that a signal sent while the
// watching thread waits for a core still counts.
int pendingInterruptSignal() noexcept;

// The exit code of a program ended by the signal: the shell's convention, 128 + its number.
int interruptExitCode(int signal) noexcept;

} // namespace platform

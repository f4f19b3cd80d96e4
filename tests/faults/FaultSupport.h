#pragma once

// Helpers of the fault tests: the real programs run as processes of their own, stopped by
// their process id; databases compared by a fingerprint of the tables the conversion changes.

#ifndef _WIN32

#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace faults {

// A program started with its output in files, ended by its pid at the latest by the destructor
// (SIGKILL), so that no test leaves a process behind.
class Process {
public:
    Process(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& extraEnvironment = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return fPid; }
    // Sends the signal; false when the process had already ended (the signal came too late).
    bool signal(int number) const;
    // The wait status once the process has ended, or nothing when it still runs at the
    // deadline (it is then killed, so that a hang fails the test instead of blocking it).
    std::optional<int> waitUntilEnded(std::chrono::seconds deadline);
    // Waits until the standard error output holds the text; false when the process ended first
    // or the deadline passed.
    bool waitForError(const std::string& text, std::chrono::seconds deadline) const;
    // Waits until the program has taken SIGINT, SIGTERM and SIGHUP over (its main thread blocks
    // them); before that a signal has the system's default effect, which is not the program's.
    bool waitForSignalsTaken(std::chrono::seconds deadline) const;
    // Waits until the process has the file open; false when it ended first or at the deadline.
    bool waitForOpenFile(const std::filesystem::path& file, std::chrono::seconds deadline) const;
    std::string out() const;
    std::string err() const;

private:
    bool running() const;

    testsupport::TempDir fDir;
    pid_t fPid = -1;
    std::optional<int> fStatus;
};

// "exit N", "signal N": a wait status as words for failure messages.
std::string describeStatus(int status);
// The exit code of a status, -1 when the process did not exit by itself.
int exitCode(int status);

// What the conversion may change, reduced to one text per table (row count and a hash sum).
std::string fingerprint(const std::u16string& location);

// A random delay from 0 to the given milliseconds, the same sequence in every run of a test.
class Delays {
public:
    explicit Delays(unsigned seed);
    std::chrono::milliseconds next(int maximumMs);

private:
    unsigned fState;
};

} // namespace faults

#endif

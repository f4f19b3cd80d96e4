#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace bench {

// A program run as a process of its own, as its users start it.
struct ProcessCall {
    std::filesystem::path program;
    std::vector<std::string> args;
    // Variables set (or replaced) in the process's environment; the rest is this process's.
    std::vector<std::pair<std::string, std::string>> environment;
    // Files its standard output and standard error are written to; empty: this process's.
    std::filesystem::path output;
    std::filesystem::path errors;
};

// What a finished process used, from the kernel (wait4): its own figures, none of another
// process's.
struct ProcessUsage {
    int exitCode = -1;  // -1 when a signal ended it
    double wall = 0;    // seconds from its start to its end, as this process saw them
    double cpu = 0;     // its user and system time
    double peakKiB = 0; // its maximum resident size
};

// Starts the program with standard input empty and waits for it to end. Throws
// std::runtime_error when it cannot be started, Interrupted when a stop was asked for (the
// program is then killed first).
ProcessUsage runProcess(const ProcessCall& call);

// Ctrl+C, SIGTERM or SIGHUP came: the run was ended, so that the caller can stop what it started
// (a server) and remove its files before leaving.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// From now on Ctrl+C, SIGTERM and SIGHUP end the process runProcess waits for (an embedded
// engine keeps SIGTERM for itself) and make it throw Interrupted.
void catchStop();
bool stopRequested();

// CPU time a process has used so far (its user and system time), from /proc; 0 when it is gone.
double processCpuSeconds(pid_t pid);

// CPU time this process has used so far.
double ownCpuSeconds();

} // namespace bench

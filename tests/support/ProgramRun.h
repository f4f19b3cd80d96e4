#pragma once

// The tests' one way to start a program as a process of its own: run it to its end and read what
// it wrote (runProgram), or hold it while it runs and watch it (Program). The same on Windows,
// less what that system does not have: signals, terminals, descriptors, /proc, another user.

#include "support/TempDir.h"

#ifndef _WIN32
#include "testsupport/OrdinaryUser.h"

#include <sys/types.h>
#endif

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Where one of the program's output streams goes.
struct Output {
    enum class To { File, Discarded, Terminal, Descriptor };
    To to = To::File;
    int fd = -1;

    // A file of the run, read back by out() and err(): not a terminal.
    static Output file() { return {}; }
    static Output discarded() { return {To::Discarded}; }
#ifndef _WIN32
    // A pseudo-terminal in raw mode, so that what the program writes arrives unchanged; read
    // back by out(). For standard output only.
    static Output terminal() {
        return {To::Terminal};
    }
    // A descriptor of this process (a pipe, /dev/full); nothing of it is read back.
    static Output descriptor(int fd) {
        return {To::Descriptor, fd};
    }
#endif
};

// Every member has an initializer, so that designated initializers may leave any out.
struct ProgramOptions {
    // "NAME=value" entries (UTF-8) set for the program over this process's environment, or
    // over an empty one with cleanEnvironment (as env -i starts a program).
    std::vector<std::string> environment{};
    bool cleanEnvironment = false;
    // Empty: this process's working folder.
    std::filesystem::path workingFolder{};
#ifndef _WIN32
    // The program runs as this user, without supplementary groups (this process must be root).
    std::optional<OrdinaryUser> user{};
#endif
    Output out{};
    Output err{};
};

// A program started as a process of its own, as a shell starts a command: standard input empty
// and, on Linux, every signal with its default handling and none blocked, whatever this process
// does with them; descriptors this process opened without close-on-exec stay open in the
// program. The destructor kills the process if it still runs (and reaps it), so that no test
// leaves one behind.
class Program {
public:
#ifdef _WIN32
    using Id = unsigned long; // the system's process id
#else
    using Id = pid_t;
#endif

    // A program name without a folder is looked for on the program's PATH. Throws when the
    // program cannot be started, naming it and the reason.
    Program(const std::filesystem::path& program, const std::vector<std::string>& args,
            const ProgramOptions& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Id pid() const {
        return fPid;
    }
    // Whether the process has ended; its status is kept then.
    bool ended();
    // The process's status once it has ended (exitCode() and describeStatus() read it), or
    // nothing when it still runs at the deadline: it is then killed, so that a hang fails the
    // test instead of blocking it.
    std::optional<int> waitUntilEnded(std::chrono::milliseconds deadline);
    // Waits until the standard error output holds the text; false when the process ended first
    // or the deadline passed.
    bool waitForError(const std::string& text, std::chrono::milliseconds deadline);
#ifndef _WIN32
    // Sends the signal; false when the process had already ended (the signal came too late).
    bool signal(int number);
    // Asks the process to end (SIGTERM) and kills it when it has not ended within the grace.
    void stop(std::chrono::milliseconds grace);
    // Waits until the program has taken SIGINT, SIGTERM and SIGHUP over (its main thread blocks
    // them); before that a signal has the system's default effect, which is not the program's.
    bool waitForSignalsTaken(std::chrono::milliseconds deadline);
    // Waits until the process has the file open; false when it ended first or at the deadline.
    bool waitForOpenFile(const std::filesystem::path& file, std::chrono::milliseconds deadline);
#endif
    // What the program wrote to a file or terminal output so far (all of it once it has ended).
    std::string out() const;
    std::string err() const;

private:
    std::string readOutput(const char* name) const;

    TempDir fDir;
    Id fPid = 0;
    std::optional<int> fStatus;
#ifdef _WIN32
    void* fProcess = nullptr; // the process's handle
#else
    bool reap(bool block);
    void openTerminal();
    // Reads what the terminal holds, waiting up to the time for the first piece.
    void readTerminal(std::chrono::milliseconds wait);
    void closeTerminal();

    bool fOutOnTerminal = false;
    int fTerminal = -1;     // this process's side of the pseudo-terminal
    int fTerminalSide = -1; // the program's side, kept open so reading never sees its end early
    std::string fTerminalText;
#endif
};

// How a program run ended: its exit code (-1 when it did not exit by itself) and what it wrote
// to its file or terminal outputs.
struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end (killed after several minutes, as a hang).
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const ProgramOptions& options = {});
// The standard output of a command line (its first word a program, looked for on PATH).
std::string outputOf(const std::vector<std::string>& commandLine);

// "exit N", "signal N": a process's status as words for failure messages.
std::string describeStatus(int status);
// The exit code in a process's status, -1 when the process did not exit by itself.
int exitCode(int status);

} // namespace testsupport

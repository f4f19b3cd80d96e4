#pragma once

// The tests' one way to start a program as a process of its own: run it to its end and read what
// it wrote (runProgram), or hold it while it runs, send it signals and watch it (Program).

#include "support/TempDir.h"
#include "testsupport/OrdinaryUser.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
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
    // A pseudo-terminal in raw mode, so that what the program writes arrives unchanged; read
    // back by out(). For standard output only.
    static Output terminal() { return {To::Terminal}; }
    // A descriptor of this process (a pipe, /dev/full); nothing of it is read back.
    static Output descriptor(int fd) { return {To::Descriptor, fd}; }
};

// Every member has an initializer, so that designated initializers may leave any out.
struct ProgramOptions {
    // "NAME=value" entries set for the program over this process's environment, or over an
    // empty one with cleanEnvironment (as env -i starts a program).
    std::vector<std::string> environment{};
    bool cleanEnvironment = false;
    // Empty: this process's working folder.
    std::filesystem::path workingFolder{};
    // The program runs as this user, without supplementary groups (this process must be root).
    std::optional<OrdinaryUser> user{};
    Output out{};
    Output err{};
};

// A program started as a process of its own, as a shell starts a command: standard input empty,
// every signal with its default handling and none blocked, whatever this process does with
// them. Descriptors this process opened without close-on-exec stay open in the program. The
// destructor kills (SIGKILL) and reaps it if it still runs, so that no test leaves a process.
class Program {
public:
    // A program name without a slash is looked for on the program's PATH. Throws when the
    // program cannot be started, naming it and the reason.
    Program(const std::filesystem::path& program, const std::vector<std::string>& args,
            const ProgramOptions& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return fPid; }
    // Sends the signal; false when the process had already ended (the signal came too late).
    bool signal(int number);
    // Whether the process has ended; its wait status is kept then.
    bool ended();
    // The wait status once the process has ended, or nothing when it still runs at the deadline
    // (it is then killed, so that a hang fails the test instead of blocking it).
    std::optional<int> waitUntilEnded(std::chrono::milliseconds deadline);
    // Asks the process to end (SIGTERM) and kills it when it has not ended within the grace.
    void stop(std::chrono::milliseconds grace);
    // Waits until the standard error output holds the text; false when the process ended first
    // or the deadline passed.
    bool waitForError(const std::string& text, std::chrono::milliseconds deadline);
    // Waits until the program has taken SIGINT, SIGTERM and SIGHUP over (its main thread blocks
    // them); before that a signal has the system's default effect, which is not the program's.
    bool waitForSignalsTaken(std::chrono::milliseconds deadline);
    // Waits until the process has the file open; false when it ended first or at the deadline.
    bool waitForOpenFile(const std::filesystem::path& file, std::chrono::milliseconds deadline);
    // What the program wrote to a file or terminal output so far (all of it once it has ended).
    std::string out() const;
    std::string err() const;

private:
    bool reap(bool block);
    // Reads what the terminal holds, waiting up to the time for the first piece.
    void readTerminal(std::chrono::milliseconds wait);
    void closeTerminal();

    TempDir fDir;
    pid_t fPid = -1;
    std::optional<int> fStatus;
    bool fOutOnTerminal = false;
    int fTerminal = -1;     // this process's side of the pseudo-terminal
    int fTerminalSide = -1; // the program's side, kept open so reading never sees its end early
    std::string fTerminalText;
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

// "exit N", "signal N": a wait status as words for failure messages.
std::string describeStatus(int status);
// The exit code of a wait status, -1 when the process did not exit by itself.
int exitCode(int status);

} // namespace testsupport

/*
 * Starts a program by fork and exec and follows it until it is reaped. The constructor prepares
 * texts and descriptors, forks, and learns through a pipe whether exec succeeded, so a constructed
 * object stands for a program that did start. From then on fStatus decides everything: while it is
 * empty the process id is still the child's own, and once reap has filled it no signal is sent.
 * Terminal output is gathered in fTerminalText along the way, whereas file output is read when
 * asked for.
 */
#include "testsupport/ProgramRun.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPoll = 10ms;
// After the program has ended, the terminal is read until it stays quiet this long: what the
// program wrote last may still be on its way through the terminal's line discipline.
constexpr auto kTerminalQuiet = 100ms;
// The child's exit status when it could not start the program. The constructor reaps that child
// and throws with the errno, so a caller does not meet this value.
constexpr int kCannotStart = 127;

std::string nameOf(const std::string& entry) {
    // An entry without "=" is taken whole as its name.
    return entry.substr(0, entry.find('='));
}

// This process's environment (or none) with the given entries set over it.
std::vector<std::string> environmentFor(const ProgramOptions& options) {
    std::vector<std::string> env;
    if (!options.cleanEnvironment)
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
    for (const std::string& entry : options.environment) {
        const std::string name = nameOf(entry);
        // Removing the old entry first keeps a name from standing twice, where the program would
        // likely find the inherited value. With A=1 inherited and A=2 given, only A=2 remains; of
        // two given entries with one name, the later stays.
        std::erase_if(env, [&](const std::string& e) { return nameOf(e) == name; });
        env.push_back(entry);
    }
    return env;
}

// The program's file: a name with a slash as it is, another one looked for on PATH as given in
// the program's environment.
std::filesystem::path locate(const std::filesystem::path& program,
                             const std::vector<std::string>& env) {
    const std::string name = program.string();
    // A relative path with a slash is resolved by execve, after the child has changed to its
    // working folder.
    if (name.find('/') != std::string::npos)
        return program;
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& e : env)
        if (nameOf(e) == "PATH")
            path = e.substr(5);
    // An empty part of PATH means the current folder. "/a::/b" gives "/a", "." and "/b": start
    // moves 0, 3, 4 and ends at 7, beyond the size of 6. The "<=" lets a trailing colon count as
    // an empty part too.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::filesystem::path candidate =
            std::filesystem::path(end > start ? path.substr(start, end - start) : ".") / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    throw std::runtime_error("cannot start " + name + ": not found on PATH " + path);
}

// The pointers lead into the given strings, so these must outlive the result and stay unchanged.
// execve finds the end of the list by the null at its end.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptor an output goes to in the program, opened before the fork (-1: none needed).
int openOutput(const Output& output, const std::filesystem::path& file, int terminalSide) {
    // This process opens the files with its own rights, so a program run as another user can still
    // write to them.
    switch (output.to) {
    case Output::To::File:
        return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    case Output::To::Discarded:
        return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    case Output::To::Terminal:
        return terminalSide;
    case Output::To::Descriptor:
        return output.fd;
    }
    return -1;
}

// In the child between fork and exec: only calls that are safe there. Sends errno through the
// report pipe when a step fails.
[[noreturn]] void startInChild(int in, int out, int err, const ProgramOptions& options,
                               const char* workingFolder, const char* file, char** argv,
                               char** envp, int report) {
    // A blocked signal stays blocked and an ignored one stays ignored across exec, so both are
    // reset here. The calls for SIGKILL and SIGSTOP fail, which does no harm as those cannot be
    // changed anyway.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        ::sigaction(number, &standard, nullptr);
    // The copies dup2 makes lack close-on-exec and so reach the program, while the originals
    // close. The user changes last, so that entering the working folder still happens with this
    // process's rights. The chain stops at the first failure, leaving its errno for the report.
    const bool started = ::dup2(in, STDIN_FILENO) >= 0 && ::dup2(out, STDOUT_FILENO) >= 0 &&
                         ::dup2(err, STDERR_FILENO) >= 0 &&
                         (!workingFolder || ::chdir(workingFolder) == 0) &&
                         (!options.user || becomeUser(*options.user));
    if (started)
        ::execve(file, argv, envp);
    // Reached only when a step failed, since a successful execve does not return. errno is copied
    // before another call can change it.
    const int error = errno;
    [[maybe_unused]] const auto written = ::write(report, &error, sizeof error);
    ::_exit(kCannotStart);
}

} // namespace

Program::Program(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ProgramOptions& options)
    : fDir("vellicor-program") {
    // Every text is built before the fork: allocating in the child could hang on a lock that
    // another thread held at that moment.
    std::vector<std::string> env = environmentFor(options);
    const std::filesystem::path file = locate(program, env);
    std::vector<std::string> argvTexts{program.string()};
    argvTexts.insert(argvTexts.end(), args.begin(), args.end());
    std::vector<char*> argv = pointersTo(argvTexts), envp = pointersTo(env);
    const std::string folder = options.workingFolder.string();

    // Only standard output opens the terminal, so error output alone would have no descriptor to
    // go to.
    if (options.err.to == Output::To::Terminal && options.out.to != Output::To::Terminal)
        throw std::invalid_argument("a terminal is for standard output (and error beside it)");
    fOutOnTerminal = options.out.to == Output::To::Terminal;
    if (fOutOnTerminal)
        openTerminal();
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = openOutput(options.out, fDir / "out", fTerminalSide);
    const int err = openOutput(options.err, fDir / "err", fTerminalSide);
    int report[2] = {-1, -1};
    int error = 0;
    if (in < 0 || out < 0 || err < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        error = errno;
    } else {
        fPid = ::fork();
        if (fPid == 0)
            startInChild(in, out, err, options, folder.empty() ? nullptr : folder.c_str(),
                         file.c_str(), argv.data(), envp.data(), report[1]);
        if (fPid < 0)
            error = errno;
    }
    // The terminal's side stays with this object and a given descriptor with the caller; only what
    // openOutput opened is closed.
    const auto closeOwn = [&](int fd, const Output& output) {
        if (fd >= 0 && (output.to == Output::To::File || output.to == Output::To::Discarded))
            ::close(fd);
    };
    if (in >= 0)
        ::close(in);
    closeOwn(out, options.out);
    closeOwn(err, options.err);
    // With this copy left open, the read below would never see the end of the pipe after a
    // successful exec.
    if (report[1] >= 0)
        ::close(report[1]);

    // The report pipe closes on exec; an errno on it means the program never started.
    if (fPid > 0 && ::read(report[0], &error, sizeof error) != sizeof error)
        error = 0;
    if (report[0] >= 0)
        ::close(report[0]);
    // A child that failed to start is about to exit. It is reaped here because the destructor does
    // not run when a constructor throws; the same holds for the terminal below.
    if (fPid > 0 && error != 0)
        reap(true);
    if (error != 0) {
        closeTerminal();
        throw std::runtime_error("cannot start " + file.string() + ": " + std::strerror(error));
    }
}

Program::~Program() {
    // Once reaped, the id may belong to another process, so the kill depends on fStatus being
    // empty.
    if (fPid > 0 && !fStatus) {
        ::kill(fPid, SIGKILL);
        reap(true);
    }
    closeTerminal();
}

bool Program::reap(bool block) {
    int status = 0;
    pid_t done;
    // Without blocking, waitpid returns 0 while the child runs, which the comparison below turns
    // into false. A wait interrupted by a signal is repeated.
    do
        done = ::waitpid(fPid, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done != fPid)
        return false;
    fStatus = status;
    return true;
}

bool Program::ended() {
    if (fStatus)
        return true;
    // Emptying the terminal on each check keeps a program that writes much from blocking on a full
    // buffer.
    readTerminal(0ms);
    return reap(false);
}

bool Program::signal(int number) {
    // When ended() is false the child has not been reaped, so its id cannot have passed to another
    // process.
    return !ended() && ::kill(fPid, number) == 0;
}

std::optional<int> Program::waitUntilEnded(std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    bool killed = false;
    while (!ended()) {
        // Checked after ended(), so a process that has finished counts as ended even when the
        // deadline is past.
        if (Clock::now() > end) {
            ::kill(fPid, SIGKILL);
            reap(true);
            killed = true;
            break;
        }
        // Waiting for terminal output takes the place of the sleep and returns early when some
        // arrives.
        if (fTerminal >= 0)
            readTerminal(kPoll);
        else
            std::this_thread::sleep_for(kPoll);
    }
    if (fTerminal >= 0) {
        std::size_t before;
        do {
            before = fTerminalText.size();
            readTerminal(kTerminalQuiet);
        } while (fTerminalText.size() != before);
        closeTerminal();
    }
    // fStatus is set by then as well, so a second call would return the status of the killed
    // process.
    if (killed)
        return std::nullopt;
    return fStatus;
}

void Program::stop(std::chrono::milliseconds grace) {
    if (signal(SIGTERM))
        waitUntilEnded(grace);
}

bool Program::waitForSignalsTaken(std::chrono::milliseconds deadline) {
    std::uint64_t wanted = 0;
    // Signal n is bit n - 1 of the mask: SIGHUP 1, SIGINT 2 and SIGTERM 15 give 0x4003.
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        wanted |= std::uint64_t{1} << (number - 1);
    const auto status = std::filesystem::path("/proc") / std::to_string(fPid) / "status";
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("SigBlk:", 0) != 0)
                continue;
            // The hexadecimal mask follows the seven characters of "SigBlk:". Further blocked
            // signals do not matter, as long as the three wanted ones are among them.
            if ((std::stoull(line.substr(7), nullptr, 16) & wanted) == wanted)
                return true;
        }
        if (ended())
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

bool Program::waitForOpenFile(const std::filesystem::path& file,
                              std::chrono::milliseconds deadline) {
    // The links under /proc show resolved paths, so the wanted one is resolved too. canonical
    // throws when the file does not exist, so it must be there before the call.
    const auto wanted = std::filesystem::canonical(file);
    const auto fds = std::filesystem::path("/proc") / std::to_string(fPid) / "fd";
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
            // A descriptor may close between listing and reading; the path is then empty and
            // matches nothing.
            std::error_code linkError;
            if (std::filesystem::read_symlink(entry.path(), linkError) == wanted)
                return true;
        }
        if (ended())
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

std::string Program::out() const {
    return fOutOnTerminal ? fTerminalText : readOutput("out");
}

void Program::openTerminal() {
    fTerminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    // The program's side can be opened only after grantpt and unlockpt. O_NOCTTY keeps it from
    // becoming this process's controlling terminal.
    if (fTerminal < 0 || ::grantpt(fTerminal) != 0 || ::unlockpt(fTerminal) != 0 ||
        ::ptsname_r(fTerminal, name, sizeof name) != 0 ||
        (fTerminalSide = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        closeTerminal();
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    // Without raw mode, a "\n" from the program would normally arrive as "\r\n".
    termios mode{};
    ::tcgetattr(fTerminalSide, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(fTerminalSide, TCSANOW, &mode);
}

void Program::readTerminal(std::chrono::milliseconds wait) {
    if (fTerminal < 0)
        return;
    pollfd ready{fTerminal, POLLIN, 0};
    // Only the first poll waits; after a piece has come the timeout is 0, so the loop takes what
    // is there and returns.
    int timeout = static_cast<int>(wait.count());
    while (::poll(&ready, 1, timeout) > 0 && (ready.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = ::read(fTerminal, buffer, sizeof buffer);
        if (n <= 0)
            break;
        fTerminalText.append(buffer, static_cast<std::size_t>(n));
        timeout = 0;
    }
}

void Program::closeTerminal() {
    // Going through pointers lets each member be set to -1, so a second call closes nothing twice.
    for (int* fd : {&fTerminal, &fTerminalSide}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// A process killed by SIGKILL gives "signal 9", one that returned 3 gives "exit 3".
std::string describeStatus(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport

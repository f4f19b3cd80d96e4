#include "ChildProcess.h"

#include "support/FileText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {
namespace {

volatile std::sig_atomic_t gStop = 0;

void onStop(int) {
    gStop = 1;
}

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// This process's environment with the call's variables set: made before the fork, since between
// fork and exec a process with threads may only make calls that take no lock.
std::vector<std::string> environmentOf(const ProcessCall& call) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (std::none_of(call.environment.begin(), call.environment.end(),
                         [&](const auto& change) { return change.first == name; }))
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : call.environment)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: the file as one of its standard streams (an output file created or emptied).
bool redirect(const char* file, int stream) {
    const int flags = stream == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = ::open(file, flags | O_CLOEXEC, 0600);
    return fd >= 0 && ::dup2(fd, stream) == stream;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void becomeProgram(const ProcessCall& call, char* const* argv, char* const* envp) {
    if (!redirect("/dev/null", STDIN_FILENO) ||
        (!call.output.empty() && !redirect(call.output.c_str(), STDOUT_FILENO)) ||
        (!call.errors.empty() && !redirect(call.errors.c_str(), STDERR_FILENO)))
        ::_exit(127);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

} // namespace

ProcessUsage runProcess(const ProcessCall& call) {
    if (::access(call.program.c_str(), X_OK) != 0)
        throw std::runtime_error("cannot run " + call.program.string() + ": " +
                                 std::strerror(errno));
    std::vector<std::string> args = {call.program.string()};
    args.insert(args.end(), call.args.begin(), call.args.end());
    std::vector<std::string> environment = environmentOf(call);
    const std::vector<char*> argv = pointersTo(args);
    const std::vector<char*> envp = pointersTo(environment);
    if (gStop)
        throw Interrupted();

    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0)
        becomeProgram(call, argv.data(), envp.data());

    int status = 0;
    rusage usage{};
    pid_t waited;
    for (;;) {
        if (gStop)
            ::kill(pid, SIGKILL);
        waited = ::wait4(pid, &status, 0, &usage);
        if (waited >= 0 || errno != EINTR)
            break;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (gStop)
        throw Interrupted();
    if (waited != pid)
        throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    ProcessUsage result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.wall = wall;
    result.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.peakKiB = double(usage.ru_maxrss);
    return result;
}

void catchStop() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait for a child returns
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool stopRequested() {
    return gStop != 0;
}

double processCpuSeconds(pid_t pid) {
    const std::string text = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command name in parentheses (which may hold spaces); user and system
    // time are the 14th and 15th of the line.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::stringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace bench

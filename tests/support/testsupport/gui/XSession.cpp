#include "testsupport/gui/XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// Starts a program found on PATH with its output discarded; -1 when it cannot be started.
pid_t spawnQuiet(const std::vector<std::string>& args, char** env) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Asks a process to end and waits for it; kills it when it does not end within a few seconds.
void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

XSession::XSession() {
    startServer();
    if (ok())
        startWindowManager();
}

XSession::~XSession() {
    stop(fWindowManager);
    stop(fServer);
}

namespace {

// A display number nobody uses: no lock file and no socket of that number, abstract ones
// included (those are shared by every program on the machine, whatever its /tmp).
bool displayFree(int n) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0 ||
        access(name.c_str(), F_OK) == 0)
        return false;
    return commandOutput("grep -a -c '@" + name + "$' /proc/net/unix").find_first_not_of("0\n") ==
           std::string::npos;
}

} // namespace

void XSession::startServer() {
    // A high number picked at random keeps clear of the displays other programs use.
    std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 8 && fDisplay.empty(); ++attempt) {
        const int n = std::uniform_int_distribution<int>(200, 899)(pick);
        if (!displayFree(n))
            continue;
        // The server writes the number to the descriptor once it accepts connections.
        int fds[2];
        if (pipe(fds) != 0)
            break;
        fServer = spawnQuiet({"Xvfb", ":" + std::to_string(n), "-displayfd", std::to_string(fds[1]),
                              "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                             environ);
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        while (fServer > 0 && poll(&pfd, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            fDisplay = ":" + number;
        else
            stop(fServer);
    }
    if (fDisplay.empty())
        fError = "cannot start Xvfb on a free display";
}

void XSession::startWindowManager() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.emplace_back(*e);
    env.push_back("DISPLAY=" + fDisplay);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    fWindowManager = spawnQuiet({"openbox", "--sm-disable"}, envp.data());
    if (fWindowManager < 0) {
        fError = "cannot start openbox";
        return;
    }
    for (int i = 0; i < 200; ++i) {
        if (windowManagerRunning())
            return;
        std::this_thread::sleep_for(50ms);
    }
    fError = "openbox did not take over the display";
}

bool XSession::windowManagerRunning() const {
    // A window manager that follows the desktop conventions announces itself on the root window.
    const std::string out =
        commandOutput("xprop -display " + fDisplay + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    return out.find("window id") != std::string::npos;
}

} // namespace testsupport

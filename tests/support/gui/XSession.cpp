#include "testsupport/gui/XSession.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// How long a program of the session gets to end by itself before it is killed.
constexpr auto kStopGrace = 5s;

void stop(std::unique_ptr<Program>& program) {
    if (program)
        program->stop(kStopGrace);
    program.reset();
}

// A display number nobody uses: no lock file and no socket of that number, abstract ones
// included (those are shared by every program on the machine, whatever its /tmp).
bool displayFree(int n) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0 ||
        access(name.c_str(), F_OK) == 0)
        return false;
    std::ifstream sockets("/proc/net/unix");
    for (std::string line; std::getline(sockets, line);)
        if (line.ends_with(" @" + name))
            return false;
    return true;
}

} // namespace

XSession::XSession() {
    startServer();
    if (ok())
        startWindowManager();
}

XSession::~XSession() {
    stop(fWindowManager);
    stop(fServer);
}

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
        try {
            fServer = std::make_unique<Program>(
                "Xvfb",
                std::vector<std::string>{":" + std::to_string(n), "-displayfd",
                                         std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                                         "-nolisten", "tcp"},
                ProgramOptions{.out = Output::discarded(), .err = Output::discarded()});
        } catch (const std::exception&) {
        }
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        while (fServer && poll(&pfd, 1, 10000) > 0) {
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
    try {
        fWindowManager =
            std::make_unique<Program>("openbox", std::vector<std::string>{"--sm-disable"},
                                      ProgramOptions{.environment = {"DISPLAY=" + fDisplay},
                                                     .out = Output::discarded(),
                                                     .err = Output::discarded()});
    } catch (const std::exception& e) {
        fError = e.what();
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
        outputOf({"xprop", "-display", fDisplay, "-root", "_NET_SUPPORTING_WM_CHECK"});
    return out.find("window id") != std::string::npos;
}

} // namespace testsupport

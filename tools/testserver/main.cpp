// Starts a private Firebird server on loopback (testsupport::FirebirdServer: its own folder,
// configuration and security database, a free port of 127.0.0.2), writes what a test needs to
// reach it as environment lines to standard output, then keeps it up until SIGTERM, SIGINT or
// SIGHUP, and stops it:
//
//   VELLICOR_TEST_SERVER=127.0.0.2/<port>
//   VELLICOR_TEST_SERVER_FOLDER=<a folder of the server's where tests create their databases>
//   VELLICOR_TEST_SERVER_PID=<the server's process id>
//
// The user and password are the programs' own connection settings (ISC_USER, ISC_PASSWORD or
// their defaults), so a test with the same environment logs in without being told them. The
// folder is the server's own and goes with it.

#include "support/FirebirdServer.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <pthread.h>

namespace {
constexpr std::uint32_t kAddress = 0x7F000002;
} // namespace

int main() {
    // Blocked before the server starts, so the stop requests come to sigwait below only.
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    try {
        // 127.0.0.2, another loopback address: to the Windows programs under Wine the server is
        // another machine, as its files are, whose Linux paths Windows cannot examine.
        testsupport::FirebirdServer server(kAddress);
        const std::filesystem::path databases = server.folder() / "databases";
        std::filesystem::create_directory(databases);
        std::printf("VELLICOR_TEST_SERVER=127.0.0.2/%d\nVELLICOR_TEST_SERVER_FOLDER=%s\n"
                    "VELLICOR_TEST_SERVER_PID=%d\n",
                    server.port(), databases.c_str(), static_cast<int>(server.pid()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stops, &signal);
        server.stop();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellicor-test-server: %s\n", e.what());
        return 1;
    }
}

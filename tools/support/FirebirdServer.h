#pragma once

#ifndef _WIN32

#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testsupport {

// A private Firebird server for one test: its own folder (configuration, security database
// with the connection user and password settings, lock folder), listening on a free port of
// a loopback address only (127.0.0.1 unless told). Started by the constructor, which returns once
// the port answers; stopped by its process id (SIGTERM, then SIGKILL after a few seconds) by stop()
// or the destructor.
class FirebirdServer {
public:
    // address: the loopback address it listens on, in host byte order (127.0.0.1 by default).
    explicit FirebirdServer(std::uint32_t address = 0x7F000001);
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // Whether tests should use a private server: when this machine has what one needs (else
    // false with the reason in `why`, and tests skip themselves), or when one is required
    // (required()), so that the test goes on to start it and fails with the reason instead.
    // VELLICOR_FIREBIRD_SERVER names the server program to use instead of the installed one.
    static bool available(std::string* why = nullptr);
    // VELLICOR_REQUIRE_SERVER set and not "0", as the test script sets it for CI.
    static bool required();

    int port() const { return fPort; }
    pid_t pid() const { return fPid; }
    const std::filesystem::path& folder() const { return fDir.path(); }
    // "localhost/PORT:/path/to/file": the file through this server.
    std::u16string location(const std::filesystem::path& file) const;
    // The server's own output and log, for failure messages.
    std::string log() const;

    void stop();

private:
    TempDir fDir;
    std::uint32_t fAddress;
    int fPort = 0;
    pid_t fPid = -1;
};

} // namespace testsupport

#endif

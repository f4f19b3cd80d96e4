#pragma once

#include "support/TempDir.h"

#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// The Firebird server a test run names to its tests through the environment, for tests that
// cannot start one of their own: the Windows tests under Wine, whose client has no embedded
// engine and whose Wine cannot start the Linux server with the paths it would need.
// scripts/test-windows.sh starts one on the Linux side (tools/testserver) and sets:
//   VELLICOR_TEST_SERVER         "127.0.0.2/<port>": the server part of a location
//   VELLICOR_TEST_SERVER_FOLDER  a folder, as the server names it, where tests create databases
// The user and password are the programs' own connection settings (data/ConnectionSettings.h),
// the same for the server and the tests.
struct NamedServer {
    std::string server;
    std::string folder;
};

// The named server, or nothing when the environment names none.
std::optional<NamedServer> namedServer();

// A location on the named server for a database that does not exist yet and is this call's
// alone: "<server>:<folder>/<name>-<random>.fdb". Throws when no server is named, saying which
// variables are missing.
std::u16string freshServerLocation(const std::string& name);

// A fresh database on the named server, for a test that makes its own contents (the shop
// generator, a script): the location is reserved by the constructor, the database is created
// by whoever uses it, and it is dropped by the destructor if it was created.
class ServerDatabase {
public:
    explicit ServerDatabase(const std::string& name);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    const std::u16string& location() const { return fLocation; }

private:
    std::u16string fLocation;
};

// A location for a database a test creates itself, the same on every system: a file of a
// temporary folder on Linux, a ServerDatabase on Windows (no embedded engine there). Whatever
// was created there goes with it.
class FreshDatabase {
public:
    explicit FreshDatabase(const std::string& name);
    ~FreshDatabase();
    FreshDatabase(const FreshDatabase&) = delete;
    FreshDatabase& operator=(const FreshDatabase&) = delete;

    const std::u16string& location() const { return fLocation; }

private:
    std::unique_ptr<TempDir> fDir;
    std::unique_ptr<ServerDatabase> fServer;
    std::u16string fLocation;
};

// Drops the database at location, if there is one there; never throws.
void dropDatabaseQuietly(const std::u16string& location) noexcept;

} // namespace testsupport

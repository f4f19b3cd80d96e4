/*
 * Hands out locations for databases that tests create themselves, and drops those on the named
 * server afterwards. freshServerLocation builds a unique location from two environment variables,
 * ServerDatabase keeps one and drops it in its destructor, and FreshDatabase chooses by platform
 * between a ServerDatabase and a file in a temporary folder. No database is created here: a
 * location is only text until a test uses it.
 */
#include "testsupport/ServerDatabase.h"

#include "data/Connection.h"
#include "platform/TextConv.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace testsupport {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

constexpr const char* kServerVariable = "VELLICOR_TEST_SERVER";
constexpr const char* kFolderVariable = "VELLICOR_TEST_SERVER_FOLDER";

} // namespace

std::optional<NamedServer> namedServer() {
    NamedServer named{environmentValue(kServerVariable), environmentValue(kFolderVariable)};
    // Both variables are needed: one alone, or one set to an empty text, counts as no server.
    if (named.server.empty() || named.folder.empty())
        return std::nullopt;
    return named;
}

std::u16string freshServerLocation(const std::string& name) {
    const std::optional<NamedServer> named = namedServer();
    if (!named)
        throw std::runtime_error(std::string("no Firebird server named for the tests: set ") +
                                 kServerVariable + " and " + kFolderVariable +
                                 " (scripts/test-windows.sh starts one)");
    // Parallel test programs share the folder: a random part, and a counter within a program.
    static std::atomic<unsigned> counter{0};
    // Two draws fill the upper and lower 32 bits, once per program. For the name "shop" the calls
    // then give shop-<seed>-1.fdb, shop-<seed>-2.fdb and so on.
    static const unsigned long long seed = [] {
        std::random_device random;
        return static_cast<unsigned long long>(random()) << 32 | random();
    }();
    const std::string unique = std::to_string(seed) + "-" + std::to_string(++counter);
    return platform::fromUtf8(named->server + ":" + named->folder + "/" + name + "-" + unique +
                              ".fdb");
}

ServerDatabase::ServerDatabase(const std::string& name) : fLocation(freshServerLocation(name)) {}

ServerDatabase::~ServerDatabase() {
    dropDatabaseQuietly(fLocation);
}

FreshDatabase::FreshDatabase(const std::string& name) {
#ifdef _WIN32
    fServer = std::make_unique<ServerDatabase>(name);
    fLocation = fServer->location();
#else
    fDir = std::make_unique<TempDir>("vellicor-db");
    fLocation = platform::fromUtf8((fDir->path() / (name + ".fdb")).string());
#endif
}

FreshDatabase::~FreshDatabase() = default;

// This runs in a destructor and is noexcept, so an exception that got out would end the program.
void dropDatabaseQuietly(const std::u16string& location) noexcept {
    try {
        data::Connection connection;
        connection.setParam(u"Database", location);
        connection.open();
        connection.dropDatabase();
    } catch (...) {
        // Never created, or already gone: the server's folder goes with the server anyway.
    }
}

} // namespace testsupport

#pragma once

#include "data/Connection.h"
#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// How a null value appears in rows read back for comparison.
inline const std::string kNull = "<null>";

using Rows = std::vector<std::vector<std::string>>;

// A fresh embedded Firebird database in a folder of its own, removed with the fixture. On
// Windows, which has no embedded engine, a fresh database on the server the test run names
// (testsupport/ServerDatabase.h), dropped with the fixture.
// By default it holds the point-of-sale schema, its texts of character set UTF8; another
// default character set (NONE as in older suite databases, WIN1252) gives its texts that one.
class FirebirdDb {
public:
    enum class Schema { Pos, Empty };

    explicit FirebirdDb(const std::string& name, Schema schema = Schema::Pos,
                        const std::string& charSet = "UTF8");
    ~FirebirdDb();
    FirebirdDb(const FirebirdDb&) = delete;
    FirebirdDb& operator=(const FirebirdDb&) = delete;

    // The file (on Windows: as the server names it).
    const std::filesystem::path& path() const { return fPath; }
    // The database as a connection's Database parameter.
    const std::u16string& location() const { return fLocation; }

    // Runs one statement, or several separated by semicolons, each committed (UTF-8).
    void exec(const std::string& sql);
    // The rows of a query, every value as text (UTF-8), nulls as kNull.
    Rows rows(const std::string& select);
    // All rows of a table in the given order.
    Rows table(const std::string& table, const std::string& orderBy,
               const std::string& columns = "*");

    // The fixture's own connection (opened again on use after disconnect()).
    data::Connection& connection() { return fConnection; }
    // Closes the fixture's connection, so that another process (a server) can open the file.
    void disconnect() { fConnection.close(); }

private:
    TempDir fDir;
    std::filesystem::path fPath;
    std::u16string fLocation;
    data::Connection fConnection;
};

// The rows of a query, read in a transaction of its own on connection, every value as text
// (UTF-8), nulls as kNull.
Rows readRows(data::Connection& connection, const std::string& select);

// The programs' own preparation of the embedded engine (a lock folder an ordinary user can use).
// Called by the fixtures.
void prepareEmbeddedEngine();

// The schema script the fixtures and tools use.
std::u16string posSchema();

} // namespace testsupport

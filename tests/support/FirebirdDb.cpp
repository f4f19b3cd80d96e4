/*
 * Gives a test a database made for it alone, filled by scripts and read back as text. The
 * constructor settles the location, creates the database there through the fixture's own
 * connection and then loads the schema on request. Statements from a test take the same script
 * path, while reads go through readRows, which collects the rows inside a transaction of its own.
 */
#include "testsupport/FirebirdDb.h"

#include "PosSchema.h"
#include "data/EmbeddedEngine.h"
#include "data/Query.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"
#include "testsupport/ServerDatabase.h"

namespace testsupport {

void prepareEmbeddedEngine() {
    data::prepareEmbeddedEngine();
}

std::u16string posSchema() {
    return platform::fromUtf8(schema::posSchemaSql());
}

namespace {

// Where a fixture's database goes: a file of its folder, or on Windows a place on the server.
std::u16string fixtureLocation(const std::filesystem::path& file, const std::string& name) {
#ifdef _WIN32
    (void)file;
    return freshServerLocation(name);
#else
    (void)name;
    return platform::fromUtf8(file.string());
#endif
}

// The file part of a location ("host/port:/path" gives "/path").
std::filesystem::path fileOf(const std::u16string& location) {
    const std::string text = platform::toUtf8(location);
    const std::size_t colon = text.find(':');
    // A colon at index 1 counts as a drive letter, so "C:/t/a.fdb" stays whole, while
    // "host/3050:/t/a.fdb" becomes "/t/a.fdb".
    return colon == std::string::npos || colon == 1 ? text : text.substr(colon + 1);
}

} // namespace

FirebirdDb::FirebirdDb(const std::string& name, Schema schema, const std::string& charSet)
    : fDir("vellicor-db"), fLocation(fixtureLocation(fDir.path() / (name + ".fdb"), name)) {
    fPath = fileOf(fLocation);
    // Has to come before createDatabase, the connection's first use of the engine.
    prepareEmbeddedEngine();
    fConnection.setParam(u"Database", location());
    fConnection.createDatabase();
    // The default reaches only columns created afterwards, so it is changed before the schema
    // script creates its tables.
    if (charSet != "UTF8")
        exec("alter database set default character set " + charSet);
    if (schema == Schema::Pos)
        loading::runSqlScript(fConnection, posSchema());
}

FirebirdDb::~FirebirdDb() {
    // An exception leaving a destructor would end the whole test program.
    try {
        fConnection.close();
    } catch (...) {
        // The folder goes anyway.
    }
#ifdef _WIN32
    dropDatabaseQuietly(fLocation);
#endif
}

void FirebirdDb::exec(const std::string& sql) {
    loading::runSqlScript(fConnection, platform::fromUtf8(sql));
}

Rows FirebirdDb::rows(const std::string& select) {
    return readRows(fConnection, select);
}

Rows readRows(data::Connection& connection, const std::string& select) {
    return loading::inOwnTransaction(connection, [&select](data::Transaction& transaction) {
        data::Query q(transaction);
        q.setSQL(platform::fromUtf8(select));
        q.open();
        Rows result;
        for (q.first(); !q.eof(); q.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const data::Field f = q.field(i);
                // A null gives kNull and an empty text stays empty, so a comparison tells them
                // apart.
                row.push_back(f.isNull() ? kNull : platform::toUtf8(f.asText()));
            }
            result.push_back(std::move(row));
        }
        return result;
    });
}

Rows FirebirdDb::table(const std::string& table, const std::string& orderBy,
                       const std::string& columns) {
    // The three parts enter the statement as they are, so orderBy must name at least one column.
    return rows("select " + columns + " from " + table + " order by " + orderBy);
}

} // namespace testsupport

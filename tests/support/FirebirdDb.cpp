#include "testsupport/FirebirdDb.h"

#include "PosSchema.h"
#include "data/EmbeddedEngine.h"
#include "data/Query.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"

namespace testsupport {

void prepareEmbeddedEngine() {
    data::prepareEmbeddedEngine();
}

std::u16string posSchema() {
    return platform::fromUtf8(schema::posSchemaSql());
}

FirebirdDb::FirebirdDb(const std::string& name, Schema schema, const std::string& charSet)
    : fDir("vellicor-db"), fPath(fDir.path() / (name + ".fdb")) {
    prepareEmbeddedEngine();
    fConnection.setParam(u"Database", location());
    fConnection.createDatabase();
    if (charSet != "UTF8")
        exec("alter database set default character set " + charSet);
    if (schema == Schema::Pos)
        loading::runSqlScript(fConnection, posSchema());
}

FirebirdDb::~FirebirdDb() {
    try {
        fConnection.close();
    } catch (...) {
        // The folder goes anyway.
    }
}

std::u16string FirebirdDb::location() const {
    return platform::fromUtf8(fPath.string());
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
                row.push_back(f.isNull() ? kNull : platform::toUtf8(f.asText()));
            }
            result.push_back(std::move(row));
        }
        return result;
    });
}

Rows FirebirdDb::table(const std::string& table, const std::string& orderBy,
                       const std::string& columns) {
    return rows("select " + columns + " from " + table + " order by " + orderBy);
}

} // namespace testsupport

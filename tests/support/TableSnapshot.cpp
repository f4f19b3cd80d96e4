/*
 * Reads five tables into one list of text rows, so that two states of a database can be compared
 * with plain equality. The overload for a location sets up a connection and leaves the reading to
 * the other one.
 */
#include "testsupport/TableSnapshot.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"

namespace testsupport {

Rows snapshotTables(data::Connection& connection) {
    struct Table {
        const char16_t* name;
        const char16_t* key;
    };
    // The key fixes the row order; without it the database may return equal tables in different
    // orders.
    static constexpr Table kTables[] = {{u"TBL_PRODUCT_GLYPHS", u"GLYPH_ID"},
                                        {u"TBL_PRODUCT_GROUPS", u"PRODUCT_GROUP"},
                                        {u"TBL_PRODUCTS", u"SID"},
                                        {u"TBL_BARCODES", u"BAR_ID"},
                                        {u"TBL_DEPARTMENTS", u"DEPT_ID"}};
    Rows all;
    for (const auto& table : kTables) {
        // Each table is read in a separate transaction, so the tables match one another only if
        // nothing writes to them meanwhile.
        loading::inOwnTransaction(connection, [&](data::Transaction& transaction) {
            data::Query q(transaction);
            // Selecting every column brings a newly added one into the comparison without a change
            // here.
            q.setSQL(u"select * from " + std::u16string(table.name) + u" order by " + table.key);
            for (q.open(); !q.eof(); q.next()) {
                std::vector<std::string> row{platform::toUtf8(table.name)};
                for (int i = 0; i < q.fieldCount(); ++i)
                    row.push_back(q.field(i).isNull() ? kNull
                                                      : platform::toUtf8(q.field(i).asText()));
                all.push_back(std::move(row));
            }
        });
    }
    return all;
}

Rows snapshotTables(const std::u16string& location) {
    data::Connection connection;
    connection.setParam(u"Database", location);
    Rows all = snapshotTables(connection);
    connection.close();
    return all;
}

} // namespace testsupport

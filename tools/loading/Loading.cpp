/*
 * Splits the whole script first, then commits statement by statement, so a failure skips the rest
 * while the statements before it stay committed.
 */
#include "loading/Loading.h"

#include "data/SqlScript.h"

namespace loading {

void executeAlone(data::Connection& connection, const std::u16string& sql) {
    inOwnTransaction(connection,
                     [&sql](data::Transaction& transaction) { transaction.executeImmediate(sql); });
}

void runSqlScript(data::Connection& connection, std::u16string_view script) {
    for (const auto& statement : data::splitSqlScript(script))
        executeAlone(connection, statement);
}

} // namespace loading

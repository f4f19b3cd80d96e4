#pragma once

#include "data/Connection.h"
#include "data/Transaction.h"

#include <string>
#include <string_view>
#include <type_traits>

// For the tools that load data (the shop generator, the benchmark, the tests' fixtures): each
// statement or step in a transaction of its own, committed when it succeeds and rolled back when
// it fails. The product does not link this; its statements all run in the one transaction of a
// conversion (or of its report).
namespace loading {

// Runs step with a new transaction of the connection and commits it when step returns with the
// transaction still active; a failure of step rolls it back and passes on. Returns what step
// returns.
template <typename Step>
auto inOwnTransaction(data::Connection& connection, Step&& step) {
    data::Transaction transaction(connection);
    if constexpr (std::is_void_v<decltype(step(transaction))>) {
        step(transaction);
        if (transaction.active())
            transaction.commit();
    } else {
        auto result = step(transaction);
        if (transaction.active())
            transaction.commit();
        return result;
    }
}

// Runs one statement without parameters in a transaction of its own.
void executeAlone(data::Connection& connection, const std::u16string& sql);

// Runs the statements of a script (data::splitSqlScript) one after the other, each in a
// transaction of its own, so that a table created by one is usable by the next.
void runSqlScript(data::Connection& connection, std::u16string_view script);

} // namespace loading

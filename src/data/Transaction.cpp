#include "data/Transaction.h"

#include "data/Connection.h"
#include "data/TransactionState.h"
#include "suite/Exceptions.h"

#include <utility>

namespace data {

Transaction::Transaction(Connection& connection) : fState(connection.startTransaction()) {}

Transaction::~Transaction() {
    if (active())
        fState->connection()->rollbackQuietly();
}

Transaction::Transaction(Transaction&& other) noexcept = default;

Transaction& Transaction::operator=(Transaction&& other) noexcept {
    if (this == &other)
        return *this;
    if (active())
        fState->connection()->rollbackQuietly();
    fState = std::move(other.fState);
    return *this;
}

bool Transaction::active() const {
    return fState && fState->active();
}

Connection& Transaction::connection() const {
    if (!fState)
        throw suite::Error("The transaction object was moved from and holds no connection");
    if (!fState->connection())
        throw suite::Error("The transaction's connection is gone");
    return *fState->connection();
}

void Transaction::requireActive() const {
    if (!active())
        throw suite::Error("No transaction is active on this connection");
}

void Transaction::commit() {
    requireActive();
    fState->connection()->commit(*fState);
}

void Transaction::rollback() {
    requireActive();
    fState->connection()->rollback(*fState);
}

void Transaction::executeImmediate(const std::u16string& sql) {
    if (!active())
        throw suite::Error("The statement was not run: its transaction has ended");
    fState->connection()->runImmediate(*fState, sql);
}

} // namespace data

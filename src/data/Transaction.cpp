#include "data/Transaction.h"

#include "data/Connection.h"
#include "suite/Exceptions.h"

#include <utility>

namespace data {

Transaction::Transaction(Connection& connection) : fConnection(&connection) {
    connection.startTransaction(this);
}

Transaction::~Transaction() {
    rollbackQuietly();
}

Transaction::Transaction(Transaction&& other) noexcept
    : fConnection(std::exchange(other.fConnection, nullptr)) {
    if (fConnection && fConnection->fOwner == &other)
        fConnection->fOwner = this;
}

Transaction& Transaction::operator=(Transaction&& other) noexcept {
    if (this == &other)
        return *this;
    rollbackQuietly();
    fConnection = std::exchange(other.fConnection, nullptr);
    if (fConnection && fConnection->fOwner == &other)
        fConnection->fOwner = this;
    return *this;
}

bool Transaction::active() const {
    return fConnection && fConnection->fOwner == this;
}

Connection& Transaction::connection() const {
    if (!fConnection)
        throw suite::Error("The transaction object was moved from and holds no connection");
    return *fConnection;
}

void Transaction::commit() {
    if (!active())
        throw suite::Error("No transaction is active on this connection");
    fConnection->commit();
}

void Transaction::rollback() {
    if (!active())
        throw suite::Error("No transaction is active on this connection");
    fConnection->rollback();
}

void Transaction::rollbackQuietly() noexcept {
    if (active())
        fConnection->rollbackQuietly();
}

} // namespace data

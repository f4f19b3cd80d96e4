#pragma once

#include "data/Connection.h"

#include <utility>

namespace data {

// The one transaction of a connection, held for as long as the object lives: started by the
// constructor, ended by commit() or rollback(), rolled back by the destructor when still active.
class Transaction {
public:
    // Opens the connection when it is closed; throws when the connection has a transaction.
    explicit Transaction(Connection& connection) : fConnection(&connection) {
        connection.startTransaction();
        fActive = true;
    }
    ~Transaction() { rollbackQuietly(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction(Transaction&& other) noexcept
        : fConnection(other.fConnection), fActive(std::exchange(other.fActive, false)) {}
    Transaction& operator=(Transaction&& other) noexcept {
        if (this != &other) {
            rollbackQuietly();
            fConnection = other.fConnection;
            fActive = std::exchange(other.fActive, false);
        }
        return *this;
    }

    void commit() {
        fConnection->commit();
        fActive = false;
    }
    void rollback() {
        fActive = false;
        fConnection->rollback();
    }
    bool active() const { return fActive; }
    Connection& connection() const { return *fConnection; }

private:
    void rollbackQuietly() noexcept {
        if (!fActive)
            return;
        fActive = false;
        try {
            fConnection->rollback();
        } catch (...) {
            // A destructor never throws; the server discards what it could not roll back.
        }
    }

    Connection* fConnection;
    bool fActive = false;
};

} // namespace data

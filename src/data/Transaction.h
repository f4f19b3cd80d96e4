#pragma once

namespace data {

class Connection;

// The one transaction of a connection, held as an object so that no path can leave it open:
// it starts when built, and a transaction still active when the object goes is rolled back.
// Statements on the connection run in it; without one they are refused (see Query).
//
// Move-only. Moving hands the transaction over; a moved-from object holds none. Assigning to
// an object that holds an active transaction rolls that one back first.
class Transaction {
public:
    // Opens the connection when it is closed, then starts a transaction with the connection's
    // isolation and lock settings. Throws EDatabaseError when the server refuses, and
    // suite::Error when the connection already has an active transaction.
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // A failed commit leaves the transaction active, so that it can still be rolled back.
    void commit();
    // A failed rollback still ends the transaction here (the server discards it), then throws.
    void rollback();
    // False after commit or rollback, after the connection closed, and once moved from.
    bool active() const;
    // Throws when the object was moved from.
    Connection& connection() const;

private:
    void rollbackQuietly() noexcept;

    Connection* fConnection;
};

} // namespace data

#pragma once

#include <memory>
#include <string>

namespace data {

class Connection;

namespace detail {
struct TransactionState;
}

// A transaction of a connection, held as an object so that no path can leave it open: it starts
// when built, and a transaction still active when the object goes is rolled back. Every
// statement is made from one (Query) or run by one (executeImmediate) and runs in it alone; once
// it has ended they are refused before anything reaches the server. A connection has one active
// transaction at a time.
//
// The transaction ends with commit or rollback, with a statement that ends it itself (a COMMIT
// run as SQL), or when its connection closes or goes; from then on active() is false and the
// object does nothing more, also when it outlives its connection.
//
// Move-only. Moving hands the transaction over (statements made from it go on running in it); a
// moved-from object holds none. Assigning to an object that holds an active transaction rolls that
// one back first.
class Transaction {
public:
    // Opens the connection when it is closed, then starts a transaction with the connection's
    // isolation and lock settings. Throws EDatabaseError when the server refuses, and
    // UsageError when the connection already has an active transaction.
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
    // False once the transaction ended (see above) and once moved from.
    bool active() const;
    // Throws when the object was moved from or its connection is gone.
    Connection& connection() const;

    // Runs a statement without parameters in this transaction, without preparing it for reuse
    // (schema changes, one-off statements). Refused (UsageError) while the transaction is not
    // active or a forward-only read of it is open.
    void executeImmediate(const std::u16string& sql);

private:
    friend class Query;

    // Throws, before anything reaches the server, unless the transaction is active.
    void requireActive() const;

    std::shared_ptr<detail::TransactionState> fState;
};

} // namespace data

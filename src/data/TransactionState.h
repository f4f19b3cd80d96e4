#pragma once

// Internal to the database layer: what a Transaction object and the statements made from it
// share, so that each of them can tell whether the transaction still runs, whichever object
// outlives the others.

#include "data/ClientHandle.h"

#include <firebird/Interface.h>

#include <memory>

namespace data {

class Connection;

namespace detail {

// Points at its connection while the connection exists; the connection clears it as it goes.
struct ConnectionLink {
    Connection* connection;
};

struct TransactionState {
    std::shared_ptr<ConnectionLink> link;
    // The client's transaction while it runs; null once it ended, however it ended (commit,
    // rollback, a statement that ended it, the connection closing).
    ClientHandle<Firebird::ITransaction> handle;
    // Forward-only results of this transaction still being read: while there is one, the
    // transaction runs no change (the read would meet its own new rows).
    int openReads = 0;

    // Null once the connection is gone.
    Connection* connection() const { return link->connection; }
    bool active() const { return handle && link->connection; }
    // Throws UsageError while a forward-only read of this transaction is open.
    void refuseChangeWhileReading() const;
};

} // namespace detail
} // namespace data

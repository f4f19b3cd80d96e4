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

    // Null once the connection is gone.
    Connection* connection() const { return link->connection; }
    bool active() const { return handle && link->connection; }
};

} // namespace detail
} // namespace data

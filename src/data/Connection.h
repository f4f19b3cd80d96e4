#pragma once

#include "data/ClientHandle.h"
#include "data/SqlParams.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace data::fbclient {
class Status;
}

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace data {

class Transaction;

class Connection;

namespace detail {
struct ConnectionLink;
struct Prepared;
class ServerWatch;
struct TransactionState;
// The client library's attachment, for the data layer's own tests.
Firebird::IAttachment* attachmentOf(Connection& connection);
} // namespace detail

// One connection to a Firebird database, configured by name=value parameter lines.
//
// Parameters understood: Database (the location: a plain file path opens the file with the
// embedded engine in this process, "host:path" or "host/port:path" goes through a server),
// User_Name, Password, RoleName, SQLDialect (default 3), IsolationLevel (ReadCommitted, the
// default, RepeatableRead or Snapshot, Serializable), WaitOnLocks (default True), and
// ForcedWrites (True or False: changes the database's synchronous-write setting when given,
// which only its owner may do; for tools that load data), LockTimeout (seconds a statement
// waits for a row another transaction holds, when WaitOnLocks is on) and AnsiCodePage (in
// which text of character set NONE is read and written); the last two default to the
// settings of ConnectionSettings.h. Other lines are kept and ignored.
//
// The connection talks UTF-8 to the server. Text of columns without a character set (NONE,
// OCTETS) arrives as the stored bytes; it reads as text decoded with the ANSI code page, and a
// text bound to a parameter that the server describes as NONE or OCTETS is written in that
// code page, so a value read and written back is the same bytes (see decodeKeepingBytes).
//
// A statement that waited LockTimeout seconds for a row, or found the row changed by another
// transaction once it could go on, fails with an EDatabaseError whose message says that the
// row is held by another program and to try again when it is done.
//
// One transaction at a time, held by a data::Transaction; statements are made from that object
// and run in it (Query, Transaction::executeImmediate), never on the connection alone. A
// transaction start on a closed connection opens it first, with the parameters as they then
// stand. Closing the connection rolls back a transaction still active, and a connection that
// goes leaves its Transaction objects ended: they do nothing more.
//
// Statements are prepared once per connection and statement text, and kept until the
// connection closes.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Replaces the value of the line with that name (names compare without regard to ASCII
    // letter case) or appends a line; the empty value removes the line.
    void setParam(const std::u16string& name, const std::u16string& value);
    // The value of the named line, "" when there is none.
    std::u16string param(const std::u16string& name) const;
    // The lines, "name=value", in order.
    const std::vector<std::u16string>& params() const { return fParams; }
    void setParams(std::vector<std::u16string> lines);

    // Attaches to the database; does nothing when already connected. Throws EDatabaseError.
    void open();
    // Rolls back an active transaction, frees the prepared statements and detaches. Closing a
    // closed connection does nothing. The connection is closed afterwards even when the server
    // reported a failure, which is then thrown.
    void close();
    bool connected() const { return static_cast<bool>(fAttachment); }
    // The code page of NONE text, as set when the connection was opened.
    const std::string& ansiCodePage() const { return fAnsiCodePage; }

    // Creates the database named by the Database parameter (UTF8 as its default character set)
    // and leaves the connection open on it.
    void createDatabase(int pageSize = 8192);
    // Deletes the open database and closes the connection.
    void dropDatabase();

    bool inTransaction() const { return static_cast<bool>(fActive); }

    // How many statements this connection has prepared since it was created.
    std::uint64_t prepareCount() const { return fPrepareCount; }
    // How many statements this connection has executed or opened since it was created.
    std::uint64_t executeCount() const { return fExecuteCount; }

    // Safe to call from any thread: asks the server to cancel what this connection runs now;
    // that statement then fails with an EDatabaseError. Does nothing when not connected, or
    // while a CancelHold lives. While an attach through a server runs, it ends that attach. A
    // cancel the connection has not answered by closing within kUnansweredCancel (a cancel sent as
    // a statement starts can leave the client waiting for a reply that never comes) ends the
    // connection from this side: what waits fails, and the server rolls back the transaction of an
    // attachment that is gone.
    void cancelRunningStatement() noexcept;
    static constexpr std::chrono::seconds kUnansweredCancel{5};

    // For the steps a stop must not cut short (a commit, and the reading that tells what it
    // committed): while the object lives, cancelRunningStatement does nothing. A cancel under
    // way when it is made has been sent once the constructor returns.
    class CancelHold {
    public:
        explicit CancelHold(Connection& connection);
        ~CancelHold();
        CancelHold(const CancelHold&) = delete;
        CancelHold& operator=(const CancelHold&) = delete;

    private:
        Connection& fConnection;
    };

private:
    friend class Query;
    friend class Transaction;

    // For Transaction: throws when a transaction is already active.
    std::shared_ptr<detail::TransactionState> startTransaction();
    void commit(detail::TransactionState& transaction);
    void rollback(detail::TransactionState& transaction);
    void runImmediate(detail::TransactionState& transaction, const std::u16string& sql);
    // Rolls back and forgets the active transaction; used on failure paths, never throws.
    void rollbackQuietly() noexcept;

    struct Settings;
    Settings settings() const;
    void attach(bool create, int pageSize);
    // Through a server: the watch of the attach and of every later call (fServerWatch).
    void watchServer(const Settings& s);
    // A failed attach's error; a server that did not answer in time is named as such.
    [[noreturn]] void attachFailed(fbclient::Status& status,
                                   std::chrono::steady_clock::time_point started);
    // For the watch, where it cannot end the connection's socket itself.
    void endUnanswered() noexcept;
    void releaseStatements() noexcept;

    // For Query: the cached statement for a text, prepared (in transaction) on first use.
    detail::Prepared& prepared(const std::u16string& text, ParamStyle style,
                               Firebird::ITransaction* transaction);
    // The cached statement for a text, null when there is none.
    detail::Prepared* cachedPrepared(const std::u16string& text, ParamStyle style) const;
    Firebird::IAttachment* attachment() const { return fAttachment.get(); }
    friend Firebird::IAttachment* detail::attachmentOf(Connection& connection);
    // As the closing begins (fCancelMutex held): the engine forgets a cancel that no statement
    // has taken yet (a stop that came between two statements) and takes no more, so that no
    // cancel meets the freeing of statements or the detach.
    void refuseCancels() noexcept;
    // The watch of a cancel: ends the connection when it is still open after kUnansweredCancel.
    void watchCancel(std::stop_token stop);
    // Takes what an execute returned: a statement may have ended or replaced the transaction.
    void adoptTransaction(detail::TransactionState& transaction,
                          Firebird::ITransaction* after) noexcept;
    // Forgets the active transaction once it has ended.
    void endTransaction(detail::TransactionState& transaction) noexcept;
    unsigned dialect() const { return fDialect; }
    // Null for the embedded engine; only the connection's own thread changes it, under
    // fCancelMutex.
    detail::ServerWatch* serverWatch() const { return fServerWatch.get(); }

    std::vector<std::u16string> fParams;
    detail::ClientHandle<Firebird::IAttachment> fAttachment;
    // Shared with this connection's transactions, which find it cleared once the connection is
    // gone.
    std::shared_ptr<detail::ConnectionLink> fLink;
    std::shared_ptr<detail::TransactionState> fActive; // the active transaction, if any
    std::mutex fCancelMutex; // guards fAttachment against a cancel from another thread
    int fCancelHolds = 0;    // CancelHold objects alive; guarded by fCancelMutex
    bool fEmbedded = false;  // the attachment is the embedded engine's
    unsigned fDialect = 3;
    std::vector<unsigned char> fTpb;
    std::string fAnsiCodePage = "WIN1252";
    std::unordered_map<std::u16string, std::unique_ptr<detail::Prepared>> fStatements;
    std::uint64_t fPrepareCount = 0;
    std::uint64_t fExecuteCount = 0;
    std::unique_ptr<detail::ServerWatch> fServerWatch;
    // Last, so that it is stopped before anything it looks at goes.
    std::condition_variable_any fCancelWake; // with fCancelMutex
    bool fWatchingCancel = false;            // guarded by fCancelMutex
    std::jthread fCancelWatch;
};

} // namespace data

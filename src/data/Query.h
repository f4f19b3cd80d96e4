#pragma once

#include "data/ParamValue.h"
#include "data/SqlParams.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace data {

class Connection;
class Query;
class Transaction;

namespace detail {
struct Column;
struct Cursor;
class ServerWatch;
struct TransactionState;
} // namespace detail

// A column of a query's result, read at the query's current row (it follows the query as it
// moves, so it may be kept across next()).
//
// Reading rules: a null reads as "" as text. A null number, date or flag reads as 0 as an
// integer; a text column read as an integer is converted from its text, which must be an
// optional sign and decimal digits only, so an empty, null or non-numeric text fails. Scaled
// numbers read as their decimal text ("12.50") and round to the nearest whole number as
// integers; dates read as "YYYY-MM-DD", times as "HH:MM:SS" (with ".ffff" when not whole),
// timestamps as both joined by a blank, flags (booleans) as "True" or "False". Text without a
// character set (NONE, OCTETS) is decoded with the connection's ANSI code page, keeping bytes
// that do not decode (platform::decodeKeepingBytes), so that it can be written back unchanged.
class Field {
public:
    const std::u16string& name() const;
    bool isNull() const;
    std::u16string asText() const;
    // A whole number that must fit 32 bits; a larger value fails.
    std::int32_t asInteger() const;
    std::int64_t asLargeInt() const;
    // The raw bytes of a text column (a row identity, an octets column); "" for null.
    std::string asBytes() const;

private:
    friend class Query;
    Field(const Query* query, int index) : fQuery(query), fIndex(index) {}
    const unsigned char* data() const; // current row, null when the result has no rows
    // This column's value in the current row; null when it is null or there is no row.
    const unsigned char* value() const;
    const detail::Column& column() const;

    const Query* fQuery;
    int fIndex;
};

// A reusable statement, made from a transaction and run in that transaction alone: statement
// text with named parameters (":BTN"), or positional "?" markers taken as they are, set by
// position (0 first); open() runs a query and buffers its whole result; execute() runs any other
// statement. Once its transaction has ended (committed, rolled back, ended by a statement, its
// connection closed or gone) a run is refused before anything reaches the server. A statement
// that ends the transaction itself (COMMIT, ROLLBACK run as SQL) leaves the Transaction object
// inactive.
//
// Navigation follows the usual data-set rules: after open() and first() the current row is
// the first and eof() is true only for an empty result; next() past the last row leaves the
// last row current and sets eof(); last() makes the last row current and also sets eof().
//
// By default open() reads the whole result, so that it can be moved through freely and is not
// affected by what the transaction changes afterwards; each row is kept at the size of what
// it holds. A forward-only query (setForwardOnly) reads a row from the server as next() moves
// to it and keeps none: after open() eof() tells whether there is a first row; first() only
// stays on the first row, last() and recordCount() refuse. While it is open (until it has been
// read to its end or closed) its transaction runs no change: a statement that is not a select,
// by any query of the transaction or by Transaction::executeImmediate, is refused before it
// reaches the server, as the read would meet the rows the change makes. Once that transaction
// has ended next() refuses, closing the result. BLOB values are read from the server when a
// field is first asked for, in the query's transaction; once it has ended they are refused.
//
// Misuse (a run on an ended transaction, a change during an open forward-only read, a read past
// the end of the transaction, an index out of range, a query that is not open) throws
// data::UsageError; failures of the server or of the data throw EDatabaseError or suite::Error.
class Query {
public:
    // Throws UsageError when the transaction object was moved from or its connection is gone.
    // A transaction that has already ended is taken, and every run of the query then refused.
    explicit Query(Transaction& transaction);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Throws when the connection is gone.
    Connection& connection() const;

    // Drops the current result. The statement text and parameter values stay.
    void close();
    bool active() const { return fActive; }

    // Closes the query and takes a new statement text; the parameter list is rebuilt from
    // it, every value unset (an unset parameter is bound as null).
    void setSQL(const std::u16string& text, ParamStyle style = ParamStyle::Named);
    const std::u16string& sql() const { return fSql; }

    // Takes effect at the next open().
    void setForwardOnly(bool forwardOnly) { fForwardOnly = forwardOnly; }
    bool forwardOnly() const { return fForwardOnly; }

    int paramCount() const { return static_cast<int>(fParamNames.size()); }
    const std::u16string& paramName(int index) const;
    void paramAsText(int index, const std::u16string& value);
    void paramAsInteger(int index, std::int64_t value);
    void paramAsNull(int index);
    // Raw bytes, bound as octets (a row identity read with Field::asBytes).
    void paramAsBytes(int index, const std::string& value);

    void open();
    void execute();
    // Rows inserted, updated or deleted by the last execute(), asked of the server the first
    // time it is wanted (a round trip through a server). Throws when the statement has run
    // again since (another query of the same text) or the connection was closed or is gone.
    std::int64_t rowsAffected() const;

    void first();
    void last();
    void next();
    bool eof() const { return fEof; }
    // Rows of the open result; 0 when the query is closed. Refused for a forward-only result.
    int recordCount() const;

    int fieldCount() const;
    // Throws when the query is not open or the index is out of range.
    Field field(int index) const;
    // Throws, naming the field, when the result has no column of that name (names compare
    // without regard to ASCII letter case; with two of one name the first is taken).
    Field fieldByName(const std::u16string& name) const;
    std::optional<Field> findField(const std::u16string& name) const;

private:
    friend class Field;

    void checkParamIndex(int index) const;
    // The watch of the query's connection through a server; null for the embedded engine or
    // once the connection is gone.
    detail::ServerWatch* watchOfConnection() const;
    // The query's connection while its transaction is active; throws otherwise.
    Connection& runningConnection(const char* refusal) const;
    void run(bool wantRows);
    void requireActive() const;
    void requireBuffered(const char* what) const;
    void moveTo(int row);
    void fetchNext();
    bool fetchNextRow();
    // Closes the forward-only result; a failure is thrown when asked for, the cursor released.
    void closeCursor(bool reportFailure);
    void packRow();
    const std::string& blob(int column, const unsigned char* value) const;

    std::shared_ptr<detail::TransactionState> fTransaction;
    std::u16string fSql;
    ParamStyle fStyle = ParamStyle::Named;
    std::vector<std::u16string> fParamNames;
    std::vector<detail::ParamValue> fValues;

    bool fForwardOnly = false;
    bool fStreamed = false; // the open result is forward-only
    bool fActive = false;
    bool fEof = true;
    int fRowCount = 0; // rows read so far (forward-only) or in the result (buffered)
    int fRow = 0;
    std::vector<detail::Column> fColumns;
    std::vector<unsigned char> fCurrent;     // the current row in the layout of the message
    std::vector<unsigned char> fStore;       // buffered: every row packed to what it holds
    std::vector<std::size_t> fRowStart;      // buffered: where each packed row starts
    std::unique_ptr<detail::Cursor> fCursor; // forward-only: the open result
    // The code page of NONE text, as the connection had it when the result was read.
    std::string fAnsiCodePage;
    // Blob values, read when asked, for the current row only.
    mutable std::vector<std::optional<std::string>> fBlobCache;
    // The last execute(): its count of rows once asked, and which execution it was.
    mutable std::optional<std::int64_t> fRowsAffected;
    std::uint64_t fExecution = 0;
    std::vector<unsigned char> fInput; // the input message, reused between runs
};

} // namespace data

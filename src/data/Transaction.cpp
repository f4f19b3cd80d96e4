/*
 * Guards the use of a transaction: each operation checks the shared state first and then hands the
 * work to the connection. That state is shared with the statements made from the transaction, so
 * an end brought about elsewhere shows here at once.
 */
#include "data/Transaction.h"

#include "data/Connection.h"
#include "data/SqlLexer.h"
#include "data/TransactionState.h"
#include "data/UsageError.h"
#include "platform/AsciiText.h"
#include "suite/Exceptions.h"

#include <string_view>
#include <utility>

namespace data {
namespace {

// Whether a statement text is COMMIT or ROLLBACK (its first word, after blanks and comments):
// the end of the transaction, which a forward-only read does not refuse.
bool endsTheTransaction(std::u16string_view sql) {
    std::size_t at = 0;
    while (at < sql.size()) {
        const SqlSpan span = sqlSpanAt(sql, at);
        if (span.kind == SqlSpanKind::Code &&
            std::u16string_view(u" \t\r\n").find(sql[at]) == std::u16string_view::npos)
            break;
        at = span.end;
    }
    // Takes the whole first word, so "Commit work" matches and "commits" does not; a text with
    // nothing but blanks and comments gives an empty word and false.
    std::size_t end = at;
    while (end < sql.size() && isSqlNameChar(sql[end]))
        ++end;
    const std::u16string_view word = sql.substr(at, end - at);
    return platform::sameTextAscii(word, u"commit") || platform::sameTextAscii(word, u"rollback");
}

} // namespace

void detail::TransactionState::refuseChangeWhileReading() const {
    if (openReads > 0)
        throw UsageError("The statement was not run: a forward-only read of its transaction is "
                         "still open (read it to its end or close it first)");
}

Transaction::Transaction(Connection& connection) : fState(connection.startTransaction()) {}

Transaction::~Transaction() {
    // An ended or moved-from transaction is left alone, and the quiet rollback suits a destructor,
    // which must not throw.
    if (active())
        fState->connection()->rollbackQuietly();
}

Transaction::Transaction(Transaction&& other) noexcept = default;

Transaction& Transaction::operator=(Transaction&& other) noexcept {
    // Without this test, assigning an object to itself would roll back its own running
    // transaction.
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
    // The state must be tested before the connection, since a moved-from object has no state to
    // ask.
    if (!fState)
        throw UsageError("The transaction object was moved from and holds no connection");
    if (!fState->connection())
        throw UsageError("The transaction's connection is gone");
    return *fState->connection();
}

void Transaction::requireActive() const {
    if (!active())
        throw UsageError("No transaction is active on this connection");
}

void Transaction::commit() {
    // An active transaction has both its state and its connection, so the next line can use them
    // without further tests.
    requireActive();
    fState->connection()->commit(*fState);
}

void Transaction::rollback() {
    requireActive();
    fState->connection()->rollback(*fState);
}

void Transaction::executeImmediate(const std::u16string& sql) {
    if (!active())
        throw UsageError("The statement was not run: its transaction has ended");
    // COMMIT and ROLLBACK pass even while a forward-only read is open, because they end the
    // transaction; other statements are refused before reaching the connection.
    if (!endsTheTransaction(sql))
        fState->refuseChangeWhileReading();
    fState->connection()->runImmediate(*fState, sql);
}

} // namespace data

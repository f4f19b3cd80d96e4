/*
 * Runs one SQL statement inside a given transaction and shows its result through a single current
 * row, fCurrent, laid out as the server's output message. A run closes the previous result, has
 * the connection prepare the text, binds the parameter values, then either opens a cursor or
 * executes directly. A buffered result is packed row by row into fStore and unpacked into fCurrent
 * on each move, while a forward-only one lets the server overwrite fCurrent with every fetch.
 * Field holds no data of its own: it finds its column in fColumns and decodes the bytes found in
 * fCurrent. Closing resets this shared state and also gives back the transaction's count of open
 * forward-only reads.
 */
#include "data/Query.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/FbClient.h"
#include "data/Prepared.h"
#include "data/ServerWatch.h"
#include "data/Transaction.h"
#include "data/TransactionState.h"
#include "data/UsageError.h"
#include "data/Values.h"
#include "platform/AnsiCodePage.h"
#include "platform/AsciiText.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"

#include <cstring>
#include <limits>

namespace data {
namespace {

using detail::load;
using fbclient::Status;

} // namespace

// ---- Field ------------------------------------------------------------------------------

const detail::Column& Field::column() const {
    return fQuery->fColumns[static_cast<size_t>(fIndex)];
}

const std::u16string& Field::name() const {
    return column().name;
}

const unsigned char* Field::data() const {
    fQuery->requireActive();
    // An open result without rows is no error: the null pointer makes value() report null, so the
    // readers treat the field like a null column.
    if (fQuery->fRowCount == 0)
        return nullptr;
    return fQuery->fCurrent.data();
}

const unsigned char* Field::value() const {
    const unsigned char* row = data();
    const detail::Column& c = column();
    // The null indicator is a 16-bit number stored in the row beside the value; anything but zero
    // means null.
    if (!row || load<std::int16_t>(row + c.nullOffset) != 0)
        return nullptr;
    return row + c.offset;
}

bool Field::isNull() const {
    return !value();
}

std::u16string Field::asText() const {
    const unsigned char* p = value();
    if (!p)
        return {};
    const detail::Column& c = column();
    // For a blob the row holds only its id, so the content comes through Query::blob, which may
    // have to ask the server.
    if (c.type == SQL_BLOB)
        return detail::decodeText(c, fQuery->blob(fIndex, p), fQuery->fAnsiCodePage);
    return detail::valueText(c, p, fQuery->fAnsiCodePage);
}

std::string Field::asBytes() const {
    const unsigned char* p = value();
    if (!p)
        return {};
    const detail::Column& c = column();
    // Text and blob columns give their stored bytes undecoded. Other types go through asText, so
    // an integer 42 comes out as the two characters "42".
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
        return std::string(detail::textBytes(c, p));
    case SQL_BLOB:
        return fQuery->blob(fIndex, p);
    default:
        return platform::toUtf8(asText());
    }
}

std::int64_t Field::asLargeInt() const {
    const detail::Column& c = column();
    const unsigned char* p = value();
    // A text converts from its text: a null text is the empty text, which is no number.
    if (detail::isTextual(c))
        return detail::textInteger(p ? platform::toUtf8(asText()) : std::string(), c.name);
    return detail::valueInteger(c, p);
}

std::int32_t Field::asInteger() const {
    const std::int64_t value = asLargeInt();
    // The limits themselves pass: 2147483647 is returned, 2147483648 fails.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        const detail::Column& c = column();
        // The wording depends on the column: a text or blob is reported as an invalid integer, a
        // numeric column as out of range.
        if (c.type == SQL_TEXT || c.type == SQL_VARYING || c.type == SQL_BLOB)
            throw suite::Error("'" + std::to_string(value) +
                               "' is not a valid integer value (field " + platform::toUtf8(c.name) +
                               ")");
        throw suite::Error("The value " + std::to_string(value) + " of field " +
                           platform::toUtf8(c.name) + " is out of the integer range");
    }
    return static_cast<std::int32_t>(value);
}

// ---- Query ------------------------------------------------------------------------------

Query::Query(Transaction& transaction) : fTransaction(transaction.fState) {
    // Refuses a moved-from transaction object or one whose connection is gone.
    static_cast<void>(transaction.connection());
}

// Needs only that the connection exists; the transaction may already have ended.
// runningConnection() is the stricter check, made before a run.
Connection& Query::connection() const {
    if (!fTransaction->connection())
        throw UsageError("The query's connection is gone");
    return *fTransaction->connection();
}

Connection& Query::runningConnection(const char* refusal) const {
    if (!fTransaction->active())
        throw UsageError(refusal);
    // Dereferenced without a null check, which relies on an active transaction having a
    // connection.
    return *fTransaction->connection();
}

Query::~Query() {
    try {
        // An exception leaving a destructor would terminate the program, so whatever closing
        // throws is swallowed.
        close();
    } catch (...) {
        // The cursor is released either way.
    }
}

// Leaves fRowsAffected and fExecution alone: run() closes the query at the end of execute(), and
// rowsAffected() must still work after that.
void Query::close() {
    fActive = false;
    fEof = true;
    fRowCount = 0;
    fRow = 0;
    closeCursor(false);
    fColumns.clear();
    fCurrent.clear();
    fStore.clear();
    // Clearing alone keeps the capacity; a large buffered result should not hold its memory once
    // closed.
    fStore.shrink_to_fit();
    fRowStart.clear();
    fRowStart.shrink_to_fit();
    // Must come after closeCursor(), which reads this flag to decide whether to lower the
    // transaction's count of open reads.
    fStreamed = false;
    fBlobCache.clear();
}

void Query::setSQL(const std::u16string& text, ParamStyle style) {
    close();
    fSql = text;
    fStyle = style;
    fParamNames = translateParams(text, style).names;
    fValues.assign(fParamNames.size(), detail::ParamValue{});
    // Until the new text has been executed, rowsAffected() answers 0 instead of the old
    // statement's count.
    fRowsAffected.reset();
    fExecution = 0;
}

void Query::checkParamIndex(int index) const {
    // With two parameters, 0 and 1 pass while -1 and 2 are refused; without parameters every index
    // is refused.
    if (index < 0 || index >= paramCount())
        throw UsageError("Parameter index " + std::to_string(index) +
                         " out of range: the statement has " + std::to_string(paramCount()) +
                         " parameters");
}

const std::u16string& Query::paramName(int index) const {
    checkParamIndex(index);
    return fParamNames[static_cast<size_t>(index)];
}

void Query::paramAsText(int index, const std::u16string& value) {
    checkParamIndex(index);
    // Checked before it is stored: a refused value must not reach the input message.
    std::string text = platform::toUtf8(value);
    // The limit counts UTF-8 bytes, not UTF-16 units, so a text of characters taking three bytes
    // each reaches it at a third of the length.
    if (text.size() > detail::kMaxParameterLength)
        throw suite::Error("The text for parameter " + std::to_string(index) + " is too long");
    detail::ParamValue& v = fValues[static_cast<size_t>(index)];
    v.kind = detail::ParamValue::Text;
    v.text = std::move(text);
    v.wide = value;
}

void Query::paramAsInteger(int index, std::int64_t value) {
    checkParamIndex(index);
    detail::ParamValue& v = fValues[static_cast<size_t>(index)];
    v.kind = detail::ParamValue::Integer;
    v.integer = value;
    v.text.clear();
}

void Query::paramAsBytes(int index, const std::string& value) {
    checkParamIndex(index);
    if (value.size() > detail::kMaxParameterLength)
        throw suite::Error("The value for parameter " + std::to_string(index) + " is too long");
    detail::ParamValue& v = fValues[static_cast<size_t>(index)];
    v.kind = detail::ParamValue::Bytes;
    v.text = value;
}

void Query::paramAsNull(int index) {
    checkParamIndex(index);
    // The whole value is replaced, so nothing of an earlier text or number stays behind.
    fValues[static_cast<size_t>(index)] = detail::ParamValue{detail::ParamValue::Null, {}, {}, 0};
}

// A null result is fine for the callers: AwaitAnswer then simply watches nothing.
detail::ServerWatch* Query::watchOfConnection() const {
    const Connection* conx = fTransaction ? fTransaction->connection() : nullptr;
    return conx ? conx->serverWatch() : nullptr;
}

void Query::requireActive() const {
    if (!fActive)
        throw UsageError("The query is not open");
}

void Query::open() {
    run(true);
}

// Rows the statement returns are read as in open() and then dropped, because run() closes the
// result when no rows are wanted.
void Query::execute() {
    run(false);
}

namespace {

// Reads a BLOB value whole, in the transaction given.
std::string readBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     ISC_QUAD id) {
    Status status;
    detail::ClientHandle<Firebird::IBlob> blob(
        attachment->openBlob(status.get(), transaction, &id, 0, nullptr));
    status.check();
    std::string content;
    char chunk[16384];
    for (;;) {
        unsigned got = 0;
        const int result = blob->getSegment(status.get(), sizeof chunk, chunk, &got);
        // RESULT_SEGMENT means the chunk was filled before the segment ended, and the next call
        // continues it: a segment of 40000 bytes arrives as 16384, 16384 and 7232. Any other
        // result leaves the loop, be it the end of the blob or an error.
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
            break;
        content.append(chunk, got);
    }
    // Tells the two ways out of the loop apart: an error throws here, the plain end of the blob
    // passes.
    status.check();
    blob.endOrRelease(status, [](auto* b, auto* s) { b->close(s); });
    status.check();
    return content;
}

} // namespace

void Query::run(bool wantRows) {
    // Closing first also ends this query's own forward-only read, which would otherwise count as
    // open when refuseChangeWhileReading() is asked below.
    close();
    fRowsAffected.reset();
    fExecution = 0;
    if (fSql.empty())
        throw UsageError("The query has no statement text");

    Connection& conx = runningConnection("The statement was not run: its transaction has ended");
    // Stands outside the try block, so the close() in the handler is still covered by it. Passing
    // true adds the lock wait to the time the server may stay silent.
    const detail::AwaitAnswer answer(conx.serverWatch(), true);
    try {
        detail::Prepared& p = conx.prepared(fSql, fStyle, fTransaction->handle.get());
        // A statement may have output columns without opening a cursor, yielding one row directly;
        // only one with neither is refused, and that before it runs.
        if (wantRows && !p.returnsRows() && p.columns().empty())
            throw UsageError("The statement returns no result set");
        // Asked after preparing, since the prepared statement is what tells whether data is
        // changed, and before anything is executed.
        if (p.changesData())
            fTransaction->refuseChangeWhileReading();
        Firebird::IMessageMetadata* inMeta = p.bind(fValues, conx.ansiCodePage(), fInput);
        unsigned char* inBuffer = inMeta ? fInput.data() : nullptr;

        fAnsiCodePage = conx.ansiCodePage();
        fColumns = p.columns();
        fBlobCache.assign(fColumns.size(), std::nullopt);
        fCurrent.assign(p.outputLength(), 0);

        Status status;
        // Stamps the shared prepared statement with a new number, by which rowsAffected() later
        // recognises whether this run is still its latest.
        p.setLastExecution(++conx.fExecuteCount);
        if (p.returnsRows()) {
            auto cursor = std::make_unique<detail::Cursor>();
            cursor->resultSet.reset(p.statement()->openCursor(
                status.get(), fTransaction->handle.get(), inMeta, inBuffer, p.outputMetadata(), 0));
            status.check();
            if (!cursor->resultSet)
                throw EDatabaseError("The server opened no result");
            fCursor = std::move(cursor);
            fActive = true;
            if (fForwardOnly) {
                // The flag and the count belong together: closeCursor() lowers the count only when
                // the flag is set. Both are set before the first fetch, so that a failure there is
                // undone by close() in the handler.
                fStreamed = true;
                ++fTransaction->openReads;
                fetchNext();
            } else {
                // Each fetch overwrites fCurrent, so the row has to be packed before the next one
                // is read.
                while (fetchNextRow())
                    packRow();
                closeCursor(true);
                fCurrent.assign(p.outputLength(), 0);
                // Makes the first row current; for an empty result it only sets fEof.
                moveTo(0);
            }
        } else {
            const bool hasOutput = !p.columns().empty();
            Firebird::ITransaction* after = p.statement()->execute(
                status.get(), fTransaction->handle.get(), inMeta, inBuffer,
                hasOutput ? p.outputMetadata() : nullptr, hasOutput ? fCurrent.data() : nullptr);
            // On failure the transaction is untouched and stays usable.
            status.check();
            // execute() hands back the transaction as the statement left it, so a COMMIT or
            // ROLLBACK run as SQL takes effect on the shared state here.
            conx.adoptTransaction(*fTransaction, after);
            // Set only after success and only on this path: after a failed run or a cursor result
            // it stays 0, and rowsAffected() answers 0.
            fExecution = p.lastExecution();
            if (hasOutput) {
                fActive = true;
                // The single output row was written straight into fCurrent; packing it lets the
                // navigation methods treat it as a buffered result of one row.
                packRow();
                moveTo(0);
            }
        }
        if (!wantRows)
            close();
    } catch (...) {
        // Undoes whatever was set up before the failure. A failure to close the cursor is not
        // raised here, so the caller gets the original error.
        close();
        throw;
    }
}

void Query::closeCursor(bool reportFailure) {
    if (!fCursor)
        return;
    // Taken out of the member first, so a second call finds no cursor and cannot lower the count
    // of open reads twice, even if closing fails.
    std::unique_ptr<detail::Cursor> cursor = std::move(fCursor);
    // Lowered before the server is called, so a failed close does not leave the transaction
    // refusing changes.
    if (fStreamed)
        --fTransaction->openReads;
    // Inside run() this is a nested wait: passing false keeps the limit already set for the
    // statement and only restarts its time.
    const detail::AwaitAnswer answer(watchOfConnection(), false);
    Status status;
    cursor->resultSet.endOrRelease(status, [](auto* r, auto* s) { r->close(s); });
    if (status.failed() && reportFailure)
        status.raise();
}

bool Query::fetchNextRow() {
    // Every fetch restarts the time limit, so a long result is not cut off as long as the server
    // keeps answering.
    const detail::AwaitAnswer answer(watchOfConnection(), true);
    Status status;
    const int result = fCursor->resultSet->fetchNext(status.get(), fCurrent.data());
    status.check();
    return result == Firebird::IStatus::RESULT_OK;
}

void Query::packRow() {
    // The start is noted before the row is appended: if the first row packs to 10 bytes and the
    // second to 14, they start at 0 and 10.
    fRowStart.push_back(fStore.size());
    detail::packValues(fColumns, fCurrent.data(), fStore);
    ++fRowCount;
}

// The row is not range-checked; callers pass 0 or an index below fRowCount, and with no rows
// nothing is unpacked.
void Query::moveTo(int row) {
    fRow = row;
    fEof = fRowCount == 0;
    if (fRowCount > 0)
        detail::unpackValues(fColumns, fStore.data() + fRowStart[static_cast<size_t>(row)],
                             fCurrent.data());
    // Cached blobs belong to the row just left and would otherwise be returned for the new one.
    fBlobCache.assign(fColumns.size(), std::nullopt);
}

void Query::fetchNext() {
    // After the result was read to its end the cursor is gone, and a further call changes nothing.
    if (!fCursor)
        return;
    if (!fTransaction->active()) {
        // The cursor ended with its transaction; the next row would come from nowhere.
        close();
        throw UsageError("The rest of the result cannot be read: the transaction that opened "
                         "it has ended");
    }
    if (fetchNextRow()) {
        ++fRowCount;
        // Rows are counted from 0: after the third successful fetch fRowCount is 3 and fRow is 2.
        fRow = fRowCount - 1;
        fEof = false;
        fBlobCache.assign(fColumns.size(), std::nullopt);
    } else {
        // Read to its end: the last row stays current.
        fEof = true;
        closeCursor(true);
    }
}

const std::string& Query::blob(int column, const unsigned char* value) const {
    auto& cached = fBlobCache[static_cast<size_t>(column)];
    // Only the first read needs a live transaction; a value already cached can be read after it
    // has ended. The returned reference lasts until the query moves or closes, which resets the
    // cache.
    if (!cached) {
        if (!fTransaction->active())
            throw UsageError("The value of field " +
                             platform::toUtf8(fColumns[static_cast<size_t>(column)].name) +
                             " cannot be read: the transaction that read the row has ended");
        cached = readBlob(fTransaction->connection()->attachment(), fTransaction->handle.get(),
                          load<ISC_QUAD>(value));
    }
    return *cached;
}

std::int64_t Query::rowsAffected() const {
    // A count once fetched is kept, so it stays available after the connection has closed or the
    // statement has run again.
    if (fRowsAffected)
        return *fRowsAffected;
    if (fExecution == 0)
        return 0;
    const Connection* conx = fTransaction->connection();
    detail::Prepared* p = conx ? conx->cachedPrepared(fSql, fStyle) : nullptr;
    // If this run was number 7 and another query with the same text and style then ran as 8, the
    // server's count is that of run 8, so it is refused.
    if (!p || p->lastExecution() != fExecution)
        throw UsageError("The count of rows affected is no longer known: the statement has run "
                         "again or its connection was closed since");
    Status status;
    const auto count = static_cast<std::int64_t>(p->statement()->getAffectedRecords(status.get()));
    status.check();
    fRowsAffected = count;
    return count;
}

void Query::requireBuffered(const char* what) const {
    requireActive();
    if (fStreamed)
        throw UsageError(std::string("A forward-only result cannot ") + what);
}

int Query::recordCount() const {
    // A closed query answers 0; without this test requireBuffered() would throw.
    if (!fActive)
        return 0;
    requireBuffered("count its rows");
    return fRowCount;
}

void Query::first() {
    requireActive();
    if (fStreamed) {
        // fRow is 0 on the first row and also in an empty result, so only a read that has reached
        // its second row is refused.
        if (fRow != 0)
            throw UsageError("A forward-only result cannot move back to its first row");
        fEof = fRowCount == 0;
        return;
    }
    moveTo(0);
}

void Query::last() {
    requireBuffered("move to its last row");
    moveTo(fRowCount > 0 ? fRowCount - 1 : 0);
    // Has to follow moveTo(), which clears the flag whenever there are rows.
    fEof = true;
}

void Query::next() {
    requireActive();
    if (fStreamed) {
        fetchNext();
        return;
    }
    // With three rows, a move from row 1 goes to row 2; from row 2 the row stays and only fEof is
    // set.
    if (fRow + 1 < fRowCount) {
        moveTo(fRow + 1);
        fEof = false;
    } else {
        fEof = true;
    }
}

int Query::fieldCount() const {
    return fActive ? static_cast<int>(fColumns.size()) : 0;
}

Field Query::field(int index) const {
    requireActive();
    if (index < 0 || index >= fieldCount())
        throw UsageError("Field index " + std::to_string(index) + " out of range: the result has " +
                         std::to_string(fieldCount()) + " fields");
    // The Field keeps a pointer to this query, so the query must outlive it.
    return Field(this, index);
}

std::optional<Field> Query::findField(const std::u16string& name) const {
    // A closed query has no fields to find, so fieldByName() then reports the name as not found
    // rather than the query as not open.
    if (!fActive)
        return std::nullopt;
    const std::u16string wanted = platform::upperAscii(name);
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (platform::upperAscii(fColumns[i].name) == wanted)
            return Field(this, static_cast<int>(i));
    return std::nullopt;
}

Field Query::fieldByName(const std::u16string& name) const {
    if (auto f = findField(name))
        return *f;
    throw suite::Error("Field '" + platform::toUtf8(name) + "' not found");
}

} // namespace data

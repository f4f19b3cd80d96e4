#pragma once

// Internal to the database layer: one prepared statement of a connection's cache.

#include "data/ClientHandle.h"
#include "data/ParamValue.h"
#include "data/SqlParams.h"
#include "data/Values.h"

#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <vector>

namespace data::detail {

// The longest text or byte value a parameter takes (a VARCHAR's limit).
constexpr unsigned kMaxParameterLength = 32765;

// What kind of value a parameter slot of the input message was built for.
struct InputSlot {
    // Ansi: text written in the connection's ANSI code page, for a parameter without a
    // character set.
    enum Kind { Null, Text, Ansi, Bytes, Integer } kind = Null;
    unsigned capacity = 0; // bytes of text the slot takes
};

// A statement prepared on an attachment, with the description of its result and the input
// message it runs with. The object owns all three; the statement is freed on the server when
// the object goes (and released when that fails).
class Prepared {
public:
    // Prepares text (its parameters marked as style says) in transaction, which may be null.
    // Throws EDatabaseError with the server's message, or when the server counts other
    // parameters than the text marks.
    Prepared(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
             const std::u16string& text, ParamStyle style, unsigned dialect);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    Firebird::IStatement* statement() const { return fStatement.get(); }
    // A select: run through a cursor.
    bool returnsRows() const { return fReturnsRows; }
    // Neither a select nor the end of the transaction (COMMIT, ROLLBACK): a change.
    bool changesData() const { return fChangesData; }
    const std::vector<Column>& columns() const { return fColumns; }
    Firebird::IMessageMetadata* outputMetadata() const { return fOutMeta.get(); }
    unsigned outputLength() const { return fOutLength; }

    // Fills buffer with the input message for values (indexed by parameter position); the
    // message's layout is built again only when the shape of the values changed, so a
    // statement run many times with new values builds it once. Returns the message's
    // metadata, null when the statement has no parameters.
    Firebird::IMessageMetadata* bind(const std::vector<ParamValue>& values,
                                     const std::string& codePage,
                                     std::vector<unsigned char>& buffer);

    // Which of the connection's executions ran this statement last (Connection::executeCount),
    // so that a query can tell whether its affected-row count is still the statement's.
    std::uint64_t lastExecution() const { return fLastExecution; }
    void setLastExecution(std::uint64_t execution) { fLastExecution = execution; }

private:
    void describeResult();
    void describeParameters();
    void buildInputLayout(const std::vector<InputSlot>& slots);

    ClientHandle<Firebird::IStatement> fStatement;
    TranslatedSql fTranslated;
    bool fReturnsRows = false;
    bool fChangesData = true;

    ClientHandle<Firebird::IMessageMetadata> fOutMeta;
    unsigned fOutLength = 0;
    std::vector<Column> fColumns;

    // For each parameter: the server describes it as text without a character set (a
    // comparison with or assignment to a NONE column), so text goes in the ANSI code page.
    std::vector<bool> fInWithoutCharSet;
    ClientHandle<Firebird::IMessageMetadata> fInMeta;
    std::vector<InputSlot> fInSlots;
    std::vector<unsigned> fInOffsets;
    std::vector<unsigned> fInNullOffsets;
    unsigned fInLength = 0;

    std::uint64_t fLastExecution = 0;
};

// The open result of a forward-only query.
struct Cursor {
    ClientHandle<Firebird::IResultSet> resultSet;
};

} // namespace data::detail

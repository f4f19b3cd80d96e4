#pragma once

// Internal to the database layer: one prepared statement of a connection's cache.

#include "data/ClientHandle.h"
#include "data/SqlParams.h"
#include "data/Values.h"

#include <firebird/Interface.h>

#include <string>
#include <vector>

namespace data::detail {

// What kind of value a parameter slot of the input message was built for.
struct InputSlot {
    // Ansi: text written in the connection's ANSI code page, for a parameter without a
    // character set.
    enum Kind { Null, Text, Ansi, Bytes, Integer } kind = Null;
    unsigned capacity = 0; // bytes of text the slot takes
};

struct Prepared {
    Prepared() = default;
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // Frees the statement on the server; releases what is left when that fails.
    void free() noexcept;

    Firebird::IStatement* statement = nullptr;
    TranslatedSql translated;
    unsigned statementType = 0;
    bool returnsRows = false; // select: run through a cursor

    Firebird::IMessageMetadata* outMeta = nullptr;
    unsigned outLength = 0;
    std::vector<Column> columns;

    // The input message is ours: rebuilt only when the shape of the bound values changes,
    // so a statement run many times with new values builds it once.
    Firebird::IMessageMetadata* inMeta = nullptr;
    std::vector<InputSlot> inSlots;
    // For each parameter: the server describes it as text without a character set (a
    // comparison with or assignment to a NONE column), so text goes in the ANSI code page.
    std::vector<bool> inWithoutCharSet;
    std::vector<unsigned> inOffsets;
    std::vector<unsigned> inNullOffsets;
    unsigned inLength = 0;

    // Which of the connection's executions ran this statement last (Connection::executeCount),
    // so that a query can tell whether its affected-row count is still the statement's.
    std::uint64_t lastExecution = 0;
};

// The open result of a forward-only query.
struct Cursor {
    ClientHandle<Firebird::IResultSet> resultSet;
};

} // namespace data::detail

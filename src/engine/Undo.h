#pragma once

#include "engine/UndoRecord.h"

#include "platform/Failure.h"

#include <functional>
#include <string>
#include <vector>

namespace data {
class Transaction;
}

namespace engine {

// An undo that must not run: the record is of another database, a row the conversion touched
// was changed since, or the record was undone already. what() says which and names the rows;
// nothing was changed.
class UndoRefused : public platform::Failure {
public:
    using platform::Failure::Failure;
};

enum class UndoMode {
    Apply,  // put everything back (the caller commits)
    Preview // only check and tell what would be put back
};

struct UndoOutcome {
    int rowsChangedBack = 0; // rows whose changed columns got their old values
    int rowsPutBack = 0;     // rows the conversion removed, inserted again
};

// One line for each row as it is (or would be) put back.
using UndoLines = std::function<void(const std::string& line)>;

// Puts back what the record's conversion changed, in the caller's transaction, after checking
// that every row it touched is still as the conversion left it; any other row and table stays
// as it is. Throws UndoRefused before changing anything when the check fails.
UndoOutcome undoConversion(data::Transaction& transaction, const UndoRecord& record, UndoMode mode,
                           const UndoLines& lines = {});

} // namespace engine

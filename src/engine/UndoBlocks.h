#pragma once

// The undo's writes, many rows to a statement (an EXECUTE BLOCK with parameters, as the
// conversion sends its changes), so that a shop behind a slow link pays one round trip for a
// block of rows instead of one for each row. The rows run in the order they are given.

#include "engine/ChangeBlocks.h"
#include "engine/UndoRecord.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace data {
class Transaction;
}

namespace engine::undo {

// The changed columns of a table's rows set back to their old values, found by their keys. A
// row that no statement finds fails the undo (UndoRefused naming it), and the rows after it do
// not run; the caller's transaction is then to be rolled back.
class ChangeBackBlocks {
public:
    ChangeBackBlocks(data::Transaction& transaction, const RecordedTable& table);
    ~ChangeBackBlocks();
    ChangeBackBlocks(const ChangeBackBlocks&) = delete;
    ChangeBackBlocks& operator=(const ChangeBackBlocks&) = delete;

    // Queued; every value of the row must fit one parameter (pieces() of one).
    void add(const ChangedRow& row);
    void flush();

private:
    struct Shape;
    Shape& shapeFor(const ChangedRow& row);

    data::Transaction& fTransaction;
    const RecordedTable& fTable;
    std::map<std::vector<std::string>, std::unique_ptr<Shape>> fShapes; // by the columns set
    Shape* fPendingShape = nullptr;
    std::vector<const ChangedRow*> fPending;
    std::size_t fPendingBytes = 0;
};

// Rows the conversion removed inserted again with all their columns.
class PutBackBlocks {
public:
    PutBackBlocks(data::Transaction& transaction, const RecordedTable& table);
    ~PutBackBlocks();
    PutBackBlocks(const PutBackBlocks&) = delete;
    PutBackBlocks& operator=(const PutBackBlocks&) = delete;

    // Queued; every value of the row must fit one parameter (pieces() of one).
    void add(const RemovedRow& row);
    void flush();

private:
    struct Shape;

    data::Transaction& fTransaction;
    const RecordedTable& fTable;
    std::unique_ptr<Shape> fShape;
    std::vector<const RemovedRow*> fPending;
    std::size_t fPendingBytes = 0;
};

// The most rows a block holds for a row of `parameters` parameters: fewer for wide rows, so
// that a block's parameters stay within what the server takes.
int rowsPerBlock(std::size_t parameters);

// Whether a block with rows already holding `pendingBytes` bytes must be sent before one of
// `rowBytes` bytes joins it.
bool blockFull(std::size_t pendingBytes, std::size_t rowBytes);

} // namespace engine::undo

/*
 * Writes many recorded rows with one statement, by way of a block whose text is repeated for a
 * number of slots, one row to a slot. The two writers collect pointers to rows in add() and send
 * them when the slots are full, the bytes run too high or flush() is called; the caller must flush
 * at the end. Both build their block on first need and share sendBlocks, which binds the rows,
 * runs the block and falls back to single rows when a block fails. Each value is bound whole, so
 * rows with longer values must not be added.
 */
#include "engine/UndoBlocks.h"

#include "engine/Undo.h"
#include "engine/UndoTables.h"

#include "data/Query.h"
#include "platform/Interrupt.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>

namespace engine::undo {

namespace {

using engine::detail::BlockLayout;
using engine::detail::BlockStatement;

// A block holds at most this many rows, this many parameters and about this many bytes of
// values: the conversion's own blocks take 64 rows, and a block of wide rows with pictures stays
// well inside the server's limits on a statement's parameters.
constexpr int kMostRows = 64;
constexpr std::size_t kMostParameters = 1024;
constexpr std::size_t kMostBytes = 256 * 1024;

// The first slot whose change found no row, or 0.
constexpr std::u16string_view kFailed = u" returns (failed integer)";
// Reached when no slot failed, so the block returns a row in either case and the reader finds 0
// for success.
constexpr std::u16string_view kFailedEnding = u"failed = 0; suspend;\n";

// The 8 added bytes make even a null or empty value count, so a waiting row never adds up to zero
// bytes.
std::size_t valueBytes(const RecordedValue& value) {
    return value.data.size() + 8;
}

std::u16string number(std::size_t n) {
    const std::string text = std::to_string(n);
    return std::u16string(text.begin(), text.end());
}

std::u16string typeOf(const std::string& table, const std::string& column) {
    return u"type of column " + quotedName(table) + u"." + quotedName(column);
}

// The names and types of a block's parameters, where they stay while the block looks at them.
using Texts = std::unique_ptr<std::deque<std::u16string>>;

// One block statement of a table.
struct Block {
    // The members are set up in the order they are declared: the texts first, then the layout that
    // looks at them, then the statement made from the layout. Keep that order.
    Block(data::Transaction& transaction, Texts texts,
          std::vector<BlockLayout::Declaration> perSlot, int slots, std::u16string_view returns,
          const std::u16string& change, std::u16string_view ending)
        : keep(std::move(texts)),
          layout({{kCount, u"integer"}}, std::move(perSlot), slots, returns, change, ending),
          statement(transaction, layout) {}

    // The same name stands in the "n >= {i}" guards of the change texts; rename them together.
    static constexpr std::u16string_view kCount = u"n";

    Texts keep;
    BlockLayout layout;
    BlockStatement statement;
};

// A parameter of each slot declared with the column's own type; its name and type are kept in
// texts.
void declare(std::deque<std::u16string>& texts, std::vector<BlockLayout::Declaration>& perSlot,
             std::u16string name, const std::string& table, const std::string& column) {
    // A deque does not move its elements when it grows at the end, so the name stays where it is
    // while the type is added. A vector could move both.
    texts.push_back(std::move(name));
    const std::u16string& kept = texts.back();
    texts.push_back(typeOf(table, column));
    perSlot.push_back({kept, texts.back()});
}

// Names count from 1: column 0 gives "v1_{i}". The {i} is left for the layout to fill with the
// slot, which also counts from 1.
std::u16string valueParam(std::size_t column) {
    return u"v" + number(column + 1) + u"_{i}";
}
std::u16string keyParam(std::size_t column) {
    return u"k" + number(column + 1) + u"_{i}";
}

// Runs rows through the block, slot after slot; a block the server will not take as a whole
// (too large for it) is sent again one row to a statement: a failed statement changed nothing.
template <typename Row, typename Bind, typename Make>
void sendBlocks(std::unique_ptr<Block>& block, const std::vector<const Row*>& rows,
                const Bind& bind, const Make& make, bool returnsFailed,
                const std::function<void(const Row&)>& notFound) {
    // Runs count rows starting at from. The count goes into n, so with 10 rows in a block of 64
    // slots the guards of slots 11 to 64 are false; those slots are cleared so that no values of
    // an earlier run stay bound.
    const auto send = [&](Block& b, std::size_t from, std::size_t count) {
        data::Query& q = b.statement.query();
        q.paramAsInteger(b.layout.position(Block::kCount), static_cast<std::int64_t>(count));
        for (int slot = 0; slot < b.layout.slotCount(); ++slot) {
            if (static_cast<std::size_t>(slot) < count)
                bind(b, slot, *rows[from + slot]);
            else
                b.statement.clear(slot);
        }
        if (!returnsFailed) {
            q.execute();
            return;
        }
        q.open();
        const auto failed = q.field(0).asInteger();
        q.close();
        // Slots count from 1 in the block and rows from 0: failed = 3 with from = 0 means rows[2].
        if (failed > 0)
            notFound(*rows[from + static_cast<std::size_t>(failed) - 1]);
    };
    try {
        // rows must not be longer than the block has slots; add() sees to that by flushing when
        // they are equal.
        send(*block, 0, rows.size());
    } catch (const UndoRefused&) {
        // A refusal is an answer about a row, not a block too large, so sending the rows again
        // would not help. This handler must stay before the general one.
        throw;
    } catch (const std::exception&) {
        // A block of one slot has nothing smaller to fall back to, and after an interrupt no more
        // work should start.
        if (block->layout.slotCount() == 1 || platform::interruptRequested())
            throw;
        // Replaces the block held by the shape, so the writer stays with one row to a statement
        // from here on; add() then sees a slot count of 1 and sends each row at once.
        block = make(1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            send(*block, i, 1);
    }
}

} // namespace

// With 4 parameters to a row the limit is 64 rows, as 1024 / 4 = 256 is cut; with 40 it is 25;
// with 2000 the division gives 0 and is raised to 1.
int rowsPerBlock(std::size_t parameters) {
    const std::size_t rows = kMostParameters / std::max<std::size_t>(parameters, 1);
    return static_cast<int>(std::clamp<std::size_t>(rows, 1, kMostRows));
}

// Asked before a row is added. With 200 KB waiting, a row of 80 KB would pass 256 KB and must wait
// for a flush. A row that is too large by itself is still accepted when nothing waits, and goes
// alone.
bool blockFull(std::size_t pendingBytes, std::size_t rowBytes) {
    return pendingBytes > 0 && pendingBytes + rowBytes > kMostBytes;
}

// --- rows changed back ---

struct ChangeBackBlocks::Shape {
    std::vector<std::string> columns; // the changed columns
    std::function<std::unique_ptr<Block>(int)> make;
    std::unique_ptr<Block> block;
};

ChangeBackBlocks::ChangeBackBlocks(data::Transaction& transaction, const RecordedTable& table)
    : fTransaction(transaction), fTable(table) {}

// Defined here, where Shape is complete, because the shapes are owned through pointers. Rows still
// waiting are dropped, not sent.
ChangeBackBlocks::~ChangeBackBlocks() = default;

// Finds the statement for the row's list of changed columns, or builds it the first time. The
// list's order is part of the lookup, so row.before[c] always belongs to columns[c]. Shapes live
// on the heap, so pointers to them hold while fShapes grows.
ChangeBackBlocks::Shape& ChangeBackBlocks::shapeFor(const ChangedRow& row) {
    std::vector<std::string> columns;
    for (const auto& [column, value] : row.before)
        columns.push_back(column);
    auto& shape = fShapes[columns];
    if (shape)
        return *shape;
    shape = std::make_unique<Shape>();
    shape->columns = columns;
    // "update T set C = :v1_{i}, ... where K = :k1_{i} and ...", then the row found or the
    // block ended naming the slot.
    shape->make = [this, columns](int slots) {
        auto texts = std::make_unique<std::deque<std::u16string>>();
        std::vector<BlockLayout::Declaration> perSlot;
        std::u16string set, where;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            declare(*texts, perSlot, valueParam(c), fTable.name, columns[c]);
            set += (c ? u", " : u"") + quotedName(columns[c]) + u" = :" + valueParam(c);
        }
        for (std::size_t k = 0; k < fTable.key.size(); ++k) {
            declare(*texts, perSlot, keyParam(k), fTable.name, fTable.key[k]);
            where += (k ? u" and " : u"") + quotedName(fTable.key[k]) + u" = :" + keyParam(k);
        }
        // Each slot checks its own update. If slot 3 does not hit exactly one row, the block
        // returns 3 and exits, and the later slots do not run.
        const std::u16string change =
            u"if (n >= {i}) then begin update " + quotedName(fTable.name) + u" set " + set +
            u" where " + where +
            u"; if (row_count <> 1) then begin failed = {i}; suspend; exit; end end\n";
        return std::make_unique<Block>(fTransaction, std::move(texts), std::move(perSlot), slots,
                                       kFailed, change, kFailedEnding);
    };
    shape->block = shape->make(rowsPerBlock(columns.size() + fTable.key.size()));
    return *shape;
}

void ChangeBackBlocks::add(const ChangedRow& row) {
    Shape& shape = shapeFor(row);
    std::size_t bytes = 0;
    for (const auto& [column, value] : row.before)
        bytes += valueBytes(value);
    for (const auto& k : row.key)
        bytes += valueBytes(k);
    // The rows run in the record's order: another set of columns sends what waits first.
    if (fPendingShape != &shape || blockFull(fPendingBytes, bytes))
        flush();
    // Set after the flush above, which still needs the former shape. Only the address of the row
    // is kept, so the row must stay in place until it is sent.
    fPendingShape = &shape;
    fPending.push_back(&row);
    fPendingBytes += bytes;
    if (static_cast<int>(fPending.size()) == shape.block->layout.slotCount())
        flush();
}

void ChangeBackBlocks::flush() {
    if (fPending.empty())
        return;
    Shape& shape = *fPendingShape;
    // Emptied before sending, so rows of a failed send are not left waiting for a later flush.
    const auto rows = std::exchange(fPending, {});
    fPendingBytes = 0;
    const std::size_t columns = shape.columns.size();
    const auto bind = [this, columns](Block& b, int slot, const ChangedRow& row) {
        data::Query& q = b.statement.query();
        for (std::size_t c = 0; c < columns; ++c)
            bindValue(q, b.layout.position(valueParam(c), slot), row.before[c].second);
        for (std::size_t k = 0; k < row.key.size(); ++k)
            bindValue(q, b.layout.position(keyParam(k), slot), row.key[k]);
    };
    // Ends the undo with the same message as the single-row path.
    const std::function<void(const ChangedRow&)> notFound = [this](const ChangedRow& row) {
        throw UndoRefused(fTable.name + " row " + keyText(fTable.key, row.key) +
                          " could not be changed back");
    };
    sendBlocks(shape.block, rows, bind, shape.make, true, notFound);
}

// --- rows put back ---

struct PutBackBlocks::Shape {
    std::function<std::unique_ptr<Block>(int)> make;
    std::unique_ptr<Block> block;
};

PutBackBlocks::PutBackBlocks(data::Transaction& transaction, const RecordedTable& table)
    : fTransaction(transaction), fTable(table) {}

PutBackBlocks::~PutBackBlocks() = default;

void PutBackBlocks::add(const RemovedRow& row) {
    // Built with the first row, so a table without removed rows prepares no insert. One shape is
    // enough, since every row fills all recorded columns.
    if (!fShape) {
        fShape = std::make_unique<Shape>();
        // "insert into T (C, ...) values (:v1_{i}, ...)".
        fShape->make = [this](int slots) {
            auto texts = std::make_unique<std::deque<std::u16string>>();
            std::vector<BlockLayout::Declaration> perSlot;
            std::u16string columns, values;
            for (std::size_t c = 0; c < fTable.columns.size(); ++c) {
                declare(*texts, perSlot, valueParam(c), fTable.name, fTable.columns[c].name);
                columns += (c ? u", " : u"") + quotedName(fTable.columns[c].name);
                values += (c ? u", :" : u":") + valueParam(c);
            }
            const std::u16string change = u"if (n >= {i}) then insert into " +
                                          quotedName(fTable.name) + u" (" + columns +
                                          u") values (" + values + u");\n";
            // The block returns nothing, as an insert that cannot be done raises an error by
            // itself; flush() therefore has it executed, not opened.
            return std::make_unique<Block>(fTransaction, std::move(texts), std::move(perSlot),
                                           slots, u"", change, u"");
        };
        fShape->block = fShape->make(rowsPerBlock(fTable.columns.size()));
    }
    std::size_t bytes = 0;
    for (const auto& value : row.values)
        bytes += valueBytes(value);
    // Must come before the row is added, so that the row starts the next block.
    if (blockFull(fPendingBytes, bytes))
        flush();
    fPending.push_back(&row);
    fPendingBytes += bytes;
    if (static_cast<int>(fPending.size()) == fShape->block->layout.slotCount())
        flush();
}

void PutBackBlocks::flush() {
    if (fPending.empty())
        return;
    const auto rows = std::exchange(fPending, {});
    fPendingBytes = 0;
    const auto bind = [](Block& b, int slot, const RemovedRow& row) {
        data::Query& q = b.statement.query();
        for (std::size_t c = 0; c < row.values.size(); ++c)
            bindValue(q, b.layout.position(valueParam(c), slot), row.values[c]);
    };
    // With false no failed slot is read, so the empty function is never called.
    sendBlocks(fShape->block, rows, bind, fShape->make, false,
               std::function<void(const RemovedRow&)>{});
}

} // namespace engine::undo

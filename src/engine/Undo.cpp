/*
 * Reverses a recorded conversion in two passes over the same record. The first pass reads each
 * recorded table, sorts every recorded row into a RowState and refuses the whole undo unless all
 * rows are as the conversion left them; only then does the second pass write. Rows whose values
 * each fit one parameter go through the block writers, the others through changeBack and putBack,
 * which write long values piece by piece. A preview runs the same checks and the same loops but
 * stops before each statement. Nothing is committed here; the transaction stays the caller's.
 */
#include "engine/Undo.h"

#include "engine/UndoBlocks.h"
#include "engine/UndoTables.h"

#include "data/Query.h"
#include "data/Transaction.h"
#include "platform/Interrupt.h"

#include <algorithm>
#include <unordered_map>

namespace engine {

namespace {

// The most rows a refusal names; the rest are counted.
constexpr std::size_t kRowsNamed = 20;

// Only AsLeft lets an undo go on. AsBefore is kept apart from Changed so that a record undone
// already gets its own message.
enum class RowState {
    AsLeft,   // as the conversion left it
    AsBefore, // holds what the record would put back
    Changed,  // changed since the conversion
};

struct Checked {
    const RecordedTable& recorded;
    undo::TableShape shape;
    std::vector<RowState> changed; // one per recorded changed row
    std::vector<RowState> removed; // one per recorded removed row
    std::vector<std::string> changedWhy;
    std::vector<std::string> removedWhy;
};

// Binary values are shown by their size alone, so that a message or a preview line stays readable.
std::string valueShown(const RecordedValue& v) {
    if (v.isNull())
        return "null";
    if (v.kind == RecordedValue::Kind::Bytes)
        return "(" + std::to_string(v.data.size()) + " bytes)";
    return v.data;
}

// Picks the key values out of a removed row in the order of table.key, not of the columns, so that
// they match the keys read from the table. With columns A, B, C and the key C, A the result is
// values[2], values[0].
std::vector<RecordedValue> keyOfRemoved(const RecordedTable& table, const RemovedRow& row) {
    std::vector<RecordedValue> key;
    for (const auto& k : table.key)
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            if (table.columns[i].name == k)
                key.push_back(row.values[i]);
    return key;
}

// The shape the record was made with must still be the table's: same key, every recorded
// column still there (columns added since take their defaults).
void requireShape(const RecordedTable& recorded, const undo::TableShape& shape) {
    // The order of the key columns counts too, because key values are matched and bound by
    // position.
    if (shape.key != recorded.key)
        throw UndoRefused("the primary key of " + recorded.name +
                          " is no longer the one the record names");
    for (const auto& c : recorded.columns)
        if (std::find(shape.columns.begin(), shape.columns.end(), c) == shape.columns.end())
            throw UndoRefused("the table " + recorded.name + " no longer has the column " + c.name +
                              " as the record keeps it");
}

// Sorts the recorded rows of one table by reading the table once and looking each row's key up in
// two maps. It changes nothing; requireAsLeft judges the result for all tables together.
Checked check(data::Transaction& transaction, const RecordedTable& recorded) {
    Checked c{recorded, undo::tableShape(transaction, recorded.name), {}, {}, {}, {}};
    requireShape(recorded, c.shape);
    // The starting states are the answers for rows the scan never meets. A changed row that is not
    // found is gone, which counts as Changed; a removed row that is not found is just as the
    // conversion left it.
    c.changed.assign(recorded.changed.size(), RowState::Changed);
    c.changedWhy.assign(recorded.changed.size(), "is gone");
    c.removed.assign(recorded.removed.size(), RowState::AsLeft);
    c.removedWhy.assign(recorded.removed.size(), "");

    // Both maps lead from the key's text form to the index in the recorded vector, which is also
    // the index in the state vectors.
    std::unordered_map<std::string, std::size_t> changedAt, removedAt;
    for (std::size_t i = 0; i < recorded.changed.size(); ++i)
        changedAt.emplace(undo::keyOf(recorded.changed[i].key), i);
    for (std::size_t i = 0; i < recorded.removed.size(); ++i)
        removedAt.emplace(undo::keyOf(keyOfRemoved(recorded, recorded.removed[i])), i);

    // Where each recorded column is in the table's row as read.
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < c.shape.columns.size(); ++i)
        position.emplace(c.shape.columns[i].name, i);

    undo::eachRow(
        transaction, c.shape, c.shape.columns,
        [&](const std::vector<RecordedValue>& key, const std::vector<RecordedValue>& values) {
            platform::throwIfInterrupted();
            const std::string k = undo::keyOf(key);
            if (const auto it = changedAt.find(k); it != changedAt.end()) {
                const ChangedRow& row = recorded.changed[it->second];
                // The digest is taken over the whole row as read, so an edit in a column the
                // conversion did not touch also keeps the row from being AsLeft.
                if (rowDigest(values) == row.digest) {
                    c.changed[it->second] = RowState::AsLeft;
                    return;
                }
                // Here only the columns the conversion changed are compared, since the record
                // holds no old values for the others.
                const bool asBefore =
                    std::all_of(row.before.begin(), row.before.end(), [&](const auto& column) {
                        const auto p = position.find(column.first);
                        return p != position.end() && values[p->second] == column.second;
                    });
                c.changed[it->second] = asBefore ? RowState::AsBefore : RowState::Changed;
                c.changedWhy[it->second] =
                    asBefore ? "already holds its old values" : "was changed after the conversion";
            }
            // A row found under a removed key is never AsLeft: either it equals the removed row in
            // every recorded column, or another row has taken the key.
            if (const auto it = removedAt.find(k); it != removedAt.end()) {
                const RemovedRow& row = recorded.removed[it->second];
                bool same = true;
                // at() finds every name, because requireShape has already made sure that each
                // recorded column is still in the table.
                for (std::size_t i = 0; i < recorded.columns.size(); ++i)
                    same = same && values[position.at(recorded.columns[i].name)] == row.values[i];
                c.removed[it->second] = same ? RowState::AsBefore : RowState::Changed;
                c.removedWhy[it->second] =
                    same ? "is back already" : "was removed, but a row with its key exists now";
            }
        });
    return c;
}

// Throws UndoRefused unless every row is as the conversion left it.
void requireAsLeft(const std::vector<Checked>& tables) {
    std::vector<std::string> named;
    std::size_t asLeft = 0, asBefore = 0, changed = 0;
    // Counts every row but keeps the text of only the first kRowsNamed that are not AsLeft.
    const auto add = [&](RowState state, const std::string& line) {
        if (state == RowState::AsLeft) {
            ++asLeft;
            return;
        }
        (state == RowState::AsBefore ? asBefore : changed)++;
        if (named.size() < kRowsNamed)
            named.push_back(line);
    };
    for (const auto& t : tables) {
        for (std::size_t i = 0; i < t.changed.size(); ++i)
            add(t.changed[i], "  " + t.recorded.name + " row " +
                                  keyText(t.recorded.key, t.recorded.changed[i].key) + " " +
                                  t.changedWhy[i]);
        for (std::size_t i = 0; i < t.removed.size(); ++i)
            add(t.removed[i],
                "  " + t.recorded.name + " row " +
                    keyText(t.recorded.key, keyOfRemoved(t.recorded, t.recorded.removed[i])) + " " +
                    t.removedWhy[i]);
    }
    // A record that names no rows also passes here.
    if (changed == 0 && asBefore == 0)
        return;
    // Every row holds its old values and none is AsLeft. A mix of AsBefore and AsLeft rows does
    // not come here; it is refused below with the rows named.
    if (changed == 0 && asLeft == 0)
        throw UndoRefused("the record was undone already: every row it names holds its old "
                          "values again (or the conversion it records was never committed); "
                          "nothing was changed");
    std::string message = "rows the conversion touched are no longer as it left them; nothing "
                          "was changed:\n";
    for (const auto& line : named)
        message += line + "\n";
    // With 25 such rows, 20 are named and the last line says "and 5 more".
    if (changed + asBefore > named.size())
        message += "  and " + std::to_string(changed + asBefore - named.size()) + " more\n";
    // Drops the line break after the last line.
    message.pop_back();
    throw UndoRefused(message);
}

// Writes value into column of the row with key, appending the pieces after the first one.
void appendPieces(data::Transaction& transaction, const RecordedTable& table,
                  const std::string& column, const std::vector<RecordedValue>& key,
                  const std::vector<RecordedValue>& rest) {
    // The statement adds to what the column already holds, so the first piece must have been
    // written before and the rest must come in order.
    std::u16string sql = u"update " + undo::quotedName(table.name) + u" set " +
                         undo::quotedName(column) + u" = " + undo::quotedName(column) + u" || ?";
    for (std::size_t i = 0; i < table.key.size(); ++i)
        sql += (i ? u" and " : u" where ") + undo::quotedName(table.key[i]) + u" = ?";
    data::Query q(transaction);
    q.setSQL(sql, data::ParamStyle::Positional);
    for (const auto& piece : rest) {
        // Parameter 0 is the piece and the key values follow from 1, in the order of the question
        // marks.
        undo::bindValue(q, 0, piece);
        for (std::size_t i = 0; i < key.size(); ++i)
            undo::bindValue(q, static_cast<int>(i + 1), key[i]);
        q.execute();
    }
}

// A value that splits into a single piece can be bound whole. The overloads for rows ask this of
// every value to be written and so decide between a block and a statement of the row's own.
bool fitsOneParameter(const RecordedValue& value) {
    return undo::pieces(value).size() == 1;
}

bool fitsOneParameter(const ChangedRow& row) {
    return std::all_of(row.before.begin(), row.before.end(),
                       [](const auto& column) { return fitsOneParameter(column.second); });
}

bool fitsOneParameter(const RemovedRow& row) {
    return std::all_of(row.values.begin(), row.values.end(),
                       [](const RecordedValue& value) { return fitsOneParameter(value); });
}

// Tells the old values that the row gets back. Without a callback the text is not even built.
void lineOf(const RecordedTable& table, const ChangedRow& row, const UndoLines& lines) {
    if (!lines)
        return;
    std::string shown;
    for (std::size_t i = 0; i < row.before.size(); ++i)
        shown += (i ? ", " : "") + row.before[i].first + " " + valueShown(row.before[i].second);
    lines("  " + table.name + " row " + keyText(table.key, row.key) + ": " + shown);
}

void lineOf(const RecordedTable& table, const RemovedRow& row, const UndoLines& lines) {
    if (lines)
        lines("  " + table.name + " row " + keyText(table.key, keyOfRemoved(table, row)) +
              ": inserted again (removed as a repeated item key)");
}

// One row on its own: a value longer than one parameter is written in pieces.
void changeBack(data::Transaction& transaction, const RecordedTable& table, const ChangedRow& row,
                bool apply, const UndoLines& lines) {
    // The parameters are the changed columns first, then the key. With two changed columns and one
    // key column, the old values are 0 and 1 and the key is 2.
    std::u16string sql = u"update " + undo::quotedName(table.name) + u" set ";
    for (std::size_t i = 0; i < row.before.size(); ++i)
        sql += (i ? u", " : u"") + undo::quotedName(row.before[i].first) + u" = ?";
    for (std::size_t i = 0; i < table.key.size(); ++i)
        sql += (i ? u" and " : u" where ") + undo::quotedName(table.key[i]) + u" = ?";
    lineOf(table, row, lines);
    if (!apply)
        return; // a preview's lines only
    data::Query q(transaction);
    q.setSQL(sql, data::ParamStyle::Positional);
    // For each long value, the pieces after the first. They wait until the update below has put
    // the first piece in place of the present value.
    std::vector<std::pair<std::string, std::vector<RecordedValue>>> later;
    int p = 0;
    for (const auto& [column, value] : row.before) {
        auto parts = undo::pieces(value);
        undo::bindValue(q, p++, parts.front());
        if (parts.size() > 1)
            later.emplace_back(column, std::vector<RecordedValue>(parts.begin() + 1, parts.end()));
    }
    for (const auto& k : row.key)
        undo::bindValue(q, p++, k);
    q.execute();
    // The key must hit exactly one row; with none hit, the pieces that follow would have nothing
    // to be appended to.
    if (q.rowsAffected() != 1)
        throw UndoRefused(table.name + " row " + keyText(table.key, row.key) +
                          " could not be changed back");
    for (const auto& [column, rest] : later)
        appendPieces(transaction, table, column, row.key, rest);
}

// The insert counterpart of changeBack: the row goes in with the first piece of each value, and
// the rest is appended by key.
void putBack(data::Transaction& transaction, const RecordedTable& table, const RemovedRow& row,
             bool apply, const UndoLines& lines) {
    // Worked out in advance because appendPieces finds the new row by it.
    const auto key = keyOfRemoved(table, row);
    lineOf(table, row, lines);
    if (!apply)
        return;
    std::u16string sql = u"insert into " + undo::quotedName(table.name) + u" (";
    std::u16string marks;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        sql += (i ? u", " : u"") + undo::quotedName(table.columns[i].name);
        marks += i ? u", ?" : u"?";
    }
    sql += u") values (" + marks + u")";
    data::Query q(transaction);
    q.setSQL(sql, data::ParamStyle::Positional);
    std::vector<std::pair<std::string, std::vector<RecordedValue>>> later;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        auto parts = undo::pieces(row.values[i]);
        undo::bindValue(q, static_cast<int>(i), parts.front());
        if (parts.size() > 1)
            later.emplace_back(table.columns[i].name,
                               std::vector<RecordedValue>(parts.begin() + 1, parts.end()));
    }
    q.execute();
    for (const auto& [column, rest] : later)
        appendPieces(transaction, table, column, key, rest);
}

} // namespace

UndoOutcome undoConversion(data::Transaction& transaction, const UndoRecord& record, UndoMode mode,
                           const UndoLines& lines) {
    // Asked before any table is read: keys and digests from another database would say nothing
    // about this one.
    const std::string identity = undo::databaseIdentity(transaction);
    if (identity != record.created)
        throw UndoRefused("the record is of another database: it was written for " +
                          record.database + " (" + record.location + "), created " +
                          record.created + "; this database was created " + identity +
                          "; nothing was changed");
    // All tables are checked before the first write, so a changed row in the last table stops the
    // undo while the first is still untouched.
    std::vector<Checked> tables;
    for (const auto& table : record.tables)
        tables.push_back(check(transaction, table));
    requireAsLeft(tables);

    UndoOutcome outcome;
    // A preview only tells: its lines come from the same steps without their statements.
    const bool apply = mode == UndoMode::Apply;
    for (const auto& table : record.tables) {
        // Many rows to a statement; a row with a value too long for one parameter goes on its
        // own, in its turn.
        undo::ChangeBackBlocks changed(transaction, table);
        for (const auto& row : table.changed) {
            platform::throwIfInterrupted();
            // In a preview this is always false, so every row takes the other branch, where
            // changeBack gives its line and returns.
            if (apply && fitsOneParameter(row)) {
                lineOf(table, row, lines);
                changed.add(row);
            } else {
                // Sends the rows that wait in the block first, so that rows are written in the
                // record's order.
                changed.flush();
                changeBack(transaction, table, row, apply, lines);
            }
            // Counts in a preview as well, where it tells how many rows would be changed back.
            ++outcome.rowsChangedBack;
        }
        // Needed after the loop: the destructor sends nothing, so a partly filled block would be
        // lost without this call.
        changed.flush();
        undo::PutBackBlocks removed(transaction, table);
        for (const auto& row : table.removed) {
            platform::throwIfInterrupted();
            if (apply && fitsOneParameter(row)) {
                lineOf(table, row, lines);
                removed.add(row);
            } else {
                removed.flush();
                putBack(transaction, table, row, apply, lines);
            }
            ++outcome.rowsPutBack;
        }
        // Sends the last partly filled block of inserts, before the next table begins.
        removed.flush();
    }
    return outcome;
}

} // namespace engine

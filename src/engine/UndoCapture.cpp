/*
 * Records one run's effect by comparing two readings of the same tables. The constructor reads the
 * written columns of each row and keeps them by key; finish reads them again and sorts the keys
 * into changed, untouched and gone. Changed rows go to the writer with their old values and a
 * digest of their new state, and gone rows are then read whole through a second connection. The
 * constructor must run before the first write and finish before the commit, because the second
 * connection can read the old rows only until then.
 */
#include "engine/UndoCapture.h"

#include "data/Connection.h"
#include "data/Transaction.h"

#include <algorithm>
#include <unordered_set>

namespace engine {

UndoCapture::UndoCapture(data::Transaction& transaction)
    : fIdentity(undo::databaseIdentity(transaction)) {
    for (const auto& written : undo::writtenTables()) {
        Table& table = fTables.emplace_back();
        table.shape = undo::tableShape(transaction, written.name);
        // The written columns keep the order of this list, and eachRow hands over its values in
        // that order, so index i means the same column in both readings.
        for (const auto& name : written.columns) {
            const auto it = std::find_if(table.shape.columns.begin(), table.shape.columns.end(),
                                         [&](const RecordedColumn& c) { return c.name == name; });
            if (it == table.shape.columns.end())
                throw UndoRecordError("the table " + table.shape.name + " has no column " + name);
            table.written.push_back(*it);
        }
        undo::eachRow(
            transaction, table.shape, table.written,
            [&](const std::vector<RecordedValue>& key, const std::vector<RecordedValue>& values) {
                table.before.emplace(undo::keyOf(key), Before{key, values});
            });
    }
}

void UndoCapture::finish(data::Transaction& transaction, RecordWriter& writer,
                         const std::string& database, const std::string& location,
                         const std::string& written) {
    UndoRecord header;
    header.database = database;
    header.location = location;
    header.created = fIdentity;
    header.written = written;
    writer.header(header);
    for (auto& table : fTables)
        finishTable(transaction, table, writer);
}

UndoRecord UndoCapture::finish(data::Transaction& transaction, const std::string& database,
                               const std::string& location, const std::string& written) {
    std::string text;
    RecordWriter writer([&text](std::string_view piece) { text += piece; });
    finish(transaction, writer, database, location, written);
    writer.finish();
    return parseRecord(text);
}

// Reads the table up to three times: for the differences, for the digests of changed rows, and for
// removed rows through the second connection.
void UndoCapture::finishTable(data::Transaction& transaction, Table& table, RecordWriter& writer) {
    RecordedTable out;
    out.name = table.shape.name;
    out.key = table.shape.key;
    out.columns = table.shape.columns;

    // What the run changed in the columns it writes; what is no longer there it removed.
    std::unordered_map<std::string, std::size_t> changed; // key -> index in out.changed
    std::unordered_set<std::string> present;
    undo::eachRow(
        transaction, table.shape, table.written,
        [&](const std::vector<RecordedValue>& key, const std::vector<RecordedValue>& values) {
            std::string k = undo::keyOf(key);
            const auto it = table.before.find(k);
            // A key unknown before the run has no old state to put back, so the row is left out.
            if (it == table.before.end())
                return; // added by another program meanwhile
            // Marked before the comparison, since an unchanged row is still there and must not
            // count as removed.
            present.insert(k);
            ChangedRow row;
            for (std::size_t i = 0; i < values.size(); ++i)
                if (!(values[i] == it->second.values[i]))
                    row.before.emplace_back(table.written[i].name, it->second.values[i]);
            if (row.before.empty())
                return;
            row.key = key;
            // The size before push_back is the index the row is about to take: the first changed
            // row gets 0.
            changed.emplace(std::move(k), out.changed.size());
            out.changed.push_back(std::move(row));
        });

    std::unordered_set<std::string> removed;
    for (const auto& [k, row] : table.before)
        if (!present.contains(k))
            removed.insert(k);
    // The old values are released once the keys are sorted out, so finish can do its work once for
    // each capture.
    table.before.clear();

    // Each changed row as the run leaves it, so that an undo can tell it was not changed since.
    if (!changed.empty())
        undo::eachRow(
            transaction, table.shape, table.shape.columns,
            [&](const std::vector<RecordedValue>& key, const std::vector<RecordedValue>& values) {
                const auto it = changed.find(undo::keyOf(key));
                if (it != changed.end())
                    out.changed[it->second].digest = rowDigest(values);
            });

    // The rows wait until here because a changed line carries the digest, which the second reading
    // has just filled in.
    writer.table(out);
    for (const auto& row : out.changed)
        writer.changed(row);
    out.changed.clear();

    // The second connection is opened just for tables that lost rows.
    if (!removed.empty()) {
        data::Connection before;
        before.setParams(transaction.connection().params());
        {
            data::Transaction reading(before);
            undo::eachRow(reading, table.shape, table.shape.columns,
                          [&](const std::vector<RecordedValue>& key,
                              const std::vector<RecordedValue>& values) {
                              // Erasing each key as its row is written leaves in the set the rows
                              // that were not found, which the check below refuses.
                              if (removed.erase(undo::keyOf(key)) > 0)
                                  writer.removed({values});
                          });
            reading.rollback();
        }
        before.close();
        if (!removed.empty())
            throw UndoRecordError("rows the conversion removed from " + table.shape.name +
                                  " could not be read as they were");
    }
}

} // namespace engine

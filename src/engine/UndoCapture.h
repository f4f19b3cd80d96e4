#pragma once

#include "engine/UndoRecord.h"
#include "engine/UndoTables.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace data {
class Transaction;
}

namespace engine {

// Makes the undo record of one conversion, in the conversion's own transaction: built before the
// run (it reads what the run may change), finished after the run and before the commit (it reads
// what the run changed). The rows the run removed are read, with every column, through a second
// connection of the same parameters, which still sees them as they were until the commit.
class UndoCapture {
public:
    // A table the conversion writes that has no primary key is refused (UndoRecordError).
    explicit UndoCapture(data::Transaction& transaction);

    // Writes the record (without its closing line) as its rows are read: database names the
    // entry, location where the run connected, written the time (UTC).
    void finish(data::Transaction& transaction, RecordWriter& writer, const std::string& database,
                const std::string& location, const std::string& written);
    // The same, held whole.
    UndoRecord finish(data::Transaction& transaction, const std::string& database,
                      const std::string& location, const std::string& written);

private:
    struct Before {
        std::vector<RecordedValue> key;
        std::vector<RecordedValue> values; // of the written columns
    };
    struct Table {
        undo::TableShape shape;
        std::vector<RecordedColumn> written;
        std::unordered_map<std::string, Before> before;
    };

    void finishTable(data::Transaction& transaction, Table& table, RecordWriter& writer);

    std::string fIdentity;
    std::vector<Table> fTables;
};

} // namespace engine

#pragma once

// The reading and writing of whole rows that the undo record and the undo share: a table's
// columns and primary key as the database describes them, a row's values as the record keeps
// them, and the statements that write values back.

#include "data/Query.h"
#include "engine/UndoRecord.h"

#include <map>
#include <string>
#include <vector>

namespace data {
class Transaction;
}

namespace engine::undo {

// The tables a conversion writes, each with the columns it writes.
struct WrittenTable {
    const char* name;
    std::vector<std::string> columns;
};
const std::vector<WrittenTable>& writtenTables();

struct TableShape {
    std::string name;
    std::vector<std::string> key;
    std::vector<RecordedColumn> columns; // stored columns only (not computed ones)
};

// Reads the table's columns and primary key; a table without a primary key is refused
// (UndoRecordError), as its rows could not be found again.
TableShape tableShape(data::Transaction& transaction, const std::string& table);

// The database's identity: its creation time as the engine keeps it (a restore makes a new one).
std::string databaseIdentity(data::Transaction& transaction);

// "NAME" as an identifier in a statement.
std::u16string quotedName(const std::string& name);

RecordedValue readValue(const data::Field& field, ColumnKind kind);

// A row's key as a map key.
std::string keyOf(const std::vector<RecordedValue>& key);

// Every row of a table: the key's values, and the values of the given columns (forward-only,
// in the transaction), handed to visit.
template <typename Visit>
void eachRow(data::Transaction& transaction, const TableShape& shape,
             const std::vector<RecordedColumn>& columns, Visit&& visit);

// Binds a recorded value as what it is: text, bytes or null.
void bindValue(data::Query& query, int position, const RecordedValue& value);

// The most of a value bound in one parameter; a longer BLOB is written in pieces.
constexpr std::size_t kPieceBytes = 30000;
constexpr std::size_t kPieceUnits = 7000; // UTF-16 units of text, at most 4 bytes each

// The value's first piece and the rest, each short enough for one parameter.
std::vector<RecordedValue> pieces(const RecordedValue& value);

// ---

template <typename Visit>
void eachRow(data::Transaction& transaction, const TableShape& shape,
             const std::vector<RecordedColumn>& columns, Visit&& visit) {
    std::u16string sql = u"select ";
    for (std::size_t i = 0; i < shape.key.size(); ++i)
        sql += (i ? u", " : u"") + quotedName(shape.key[i]);
    for (const auto& c : columns)
        sql += u", " + quotedName(c.name);
    sql += u" from " + quotedName(shape.name);
    data::Query q(transaction);
    q.setSQL(sql);
    q.setForwardOnly(true);
    std::vector<RecordedColumn> keyColumns;
    for (const auto& k : shape.key)
        for (const auto& c : shape.columns)
            if (c.name == k)
                keyColumns.push_back(c);
    std::vector<RecordedValue> key(shape.key.size()), values(columns.size());
    for (q.open(); !q.eof(); q.next()) {
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = readValue(q.field(static_cast<int>(i)), keyColumns[i].kind);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = readValue(q.field(static_cast<int>(key.size() + i)), columns[i].kind);
        visit(key, values);
    }
    q.close();
}

} // namespace engine::undo

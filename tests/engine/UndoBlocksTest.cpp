// The undo's writes many rows to a statement, on a real database: every kind of value through
// the blocks' typed parameters, blocks cut by their size, the order of rows kept, and a row that
// is not found named.

#include "testsupport/FirebirdDb.h"

#include "data/Query.h"
#include "data/Transaction.h"
#include "engine/Undo.h"
#include "engine/UndoBlocks.h"
#include "engine/UndoTables.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

constexpr int kRows = 200;

// Every column as text, pictures as their length and hash.
const char* const kTable =
    "select ID, NAME, QTY, AT_TIME, FLAG, RAW, octet_length(PIC), hash(PIC), "
    "NOTE, D from T order by ID";

// A table of the kinds a suite adds, its rows with pictures large enough that the blocks are cut
// by their size as well as by their count.
void fill(FirebirdDb& db) {
    db.exec("create table T (ID integer not null primary key, NAME varchar(40), QTY "
            "numeric(9,3), AT_TIME timestamp, FLAG boolean, RAW varchar(8) character set none, PIC "
            "blob sub_type binary, NOTE blob sub_type text, D double precision)");
    data::Transaction t(db.connection());
    data::Query q(t);
    q.setSQL(u"insert into T values (?, ?, ? / 1000.0, dateadd(? second to timestamp "
             u"'2026-01-01 08:00:00.1234'), mod(?, 2) = 0, ?, ?, ?, ? / 4.0)",
             data::ParamStyle::Positional);
    for (int id = 1; id <= kRows; ++id) {
        q.paramAsInteger(0, id);
        q.paramAsText(1, u"Größe " + platform::fromUtf8(std::to_string(id)));
        q.paramAsInteger(2, id * 1234);
        q.paramAsInteger(3, id * 61);
        q.paramAsInteger(4, id);
        q.paramAsBytes(5, std::string("\xC4\xE9\xFF", 3) + std::to_string(id % 10));
        if (id % 7 == 0)
            q.paramAsNull(6);
        else
            q.paramAsBytes(6, std::string(3000 + id, static_cast<char>(id)));
        q.paramAsText(7, u"line\ttwo\n" + platform::fromUtf8(std::to_string(id)));
        q.paramAsInteger(8, id);
        q.execute();
    }
    t.commit();
}

// The rows as the record keeps them.
struct Recorded {
    engine::RecordedTable table;
    std::vector<std::vector<engine::RecordedValue>> keys;
};

Recorded record(FirebirdDb& db) {
    data::Transaction t(db.connection());
    const auto shape = engine::undo::tableShape(t, "T");
    Recorded r{{shape.name, shape.key, shape.columns, {}, {}}, {}};
    engine::undo::eachRow(t, shape, shape.columns, [&](const auto& key, const auto& values) {
        r.keys.push_back(key);
        r.table.removed.push_back({values});
    });
    t.rollback();
    return r;
}

// The first rows that differ, rather than every row of both.
void expectSameRows(const Rows& actual, const Rows& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    int shown = 0;
    for (std::size_t i = 0; i < actual.size() && shown < 3; ++i)
        if (actual[i] != expected[i]) {
            ++shown;
            ADD_FAILURE() << "row " << i + 1 << " differs";
            for (std::size_t c = 0; c < actual[i].size(); ++c)
                EXPECT_EQ(actual[i][c], expected[i][c]) << "row " << i + 1 << ", column " << c;
        }
}

std::size_t column(const engine::RecordedTable& table, const std::string& name) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name == name)
            return i;
    throw std::logic_error("no column " + name);
}

TEST(UndoBlocks, RowsOfEveryKindArePutBackManyToAStatement) {
    FirebirdDb db("undo-blocks-put", FirebirdDb::Schema::Empty);
    fill(db);
    const Rows before = db.rows(kTable);
    const Recorded r = record(db);
    ASSERT_EQ(r.table.removed.size(), std::size_t(kRows));
    db.exec("delete from T");
    {
        data::Transaction t(db.connection());
        engine::undo::PutBackBlocks blocks(t, r.table);
        for (const auto& row : r.table.removed)
            blocks.add(row);
        blocks.flush();
        t.commit();
    }
    expectSameRows(db.rows(kTable), before);
}

TEST(UndoBlocks, ChangedRowsGetTheirOldValuesInTheirOrderAndAMissingRowIsNamed) {
    FirebirdDb db("undo-blocks-change", FirebirdDb::Schema::Empty);
    fill(db);
    const Rows before = db.rows(kTable);
    const Recorded r = record(db);
    // The first rows changed in three columns, the rest in one: two sets of columns, which
    // take turns at the end so that the order of the rows matters.
    engine::RecordedTable changed = r.table;
    changed.removed.clear();
    const std::size_t name = column(r.table, "NAME"), qty = column(r.table, "QTY"),
                      pic = column(r.table, "PIC");
    for (std::size_t i = 0; i < r.keys.size(); ++i) {
        const auto& values = r.table.removed[i].values;
        engine::ChangedRow row{r.keys[i], 0, {{"NAME", values[name]}}};
        if (i < 150 || i % 2 == 0) {
            row.before.emplace_back("QTY", values[qty]);
            row.before.emplace_back("PIC", values[pic]);
        }
        changed.changed.push_back(row);
    }
    // A later row of the same key puts the last value, blocks after the first: the rows run in
    // the record's order.
    changed.changed.push_back(
        {r.keys[3], 0, {{"NAME", engine::RecordedValue::text("the last value")}}});
    Rows expected = before;
    expected[3][1] = "the last value";
    db.exec("update T set NAME = 'changed'");
    db.exec("update T set QTY = 0, PIC = null where ID <= 150 or mod(ID, 2) = 1");
    {
        data::Transaction t(db.connection());
        engine::undo::ChangeBackBlocks blocks(t, changed);
        for (const auto& row : changed.changed)
            blocks.add(row);
        blocks.flush();
        t.commit();
    }
    expectSameRows(db.rows(kTable), expected);

    // A row no longer there ends the undo naming it; rolled back, nothing changed.
    db.exec("update T set NAME = 'changed'");
    db.exec("update T set QTY = 0, PIC = null where ID <= 150 or mod(ID, 2) = 1");
    const Rows after = db.rows(kTable);
    engine::RecordedTable missing = changed;
    missing.changed[70].key = {engine::RecordedValue::text("9999")};
    data::Transaction t(db.connection());
    engine::undo::ChangeBackBlocks blocks(t, missing);
    try {
        for (const auto& row : missing.changed)
            blocks.add(row);
        blocks.flush();
        ADD_FAILURE() << "no refusal";
    } catch (const engine::UndoRefused& e) {
        EXPECT_STREQ(e.what(), "T row ID=9999 could not be changed back");
    }
    t.rollback();
    expectSameRows(db.rows(kTable), after);
}

TEST(UndoBlocks, ABlockHoldsFewerRowsWhenTheyAreWideOrLarge) {
    const std::pair<std::size_t, int> rows[] = {{0, 64},  {1, 64},   {16, 64}, {17, 60},
                                                {40, 25}, {1024, 1}, {5000, 1}};
    for (const auto& [parameters, expected] : rows)
        EXPECT_EQ(engine::undo::rowsPerBlock(parameters), expected) << parameters;
    EXPECT_FALSE(engine::undo::blockFull(0, 10'000'000)); // a large row goes, alone
    EXPECT_FALSE(engine::undo::blockFull(1000, 200'000));
    EXPECT_TRUE(engine::undo::blockFull(100'000, 200'000));
}

} // namespace

#include "data/Connection.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "data/UsageError.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"
#include "testsupport/FirebirdDb.h"

#include <gtest/gtest.h>

// Results read whole or row by row as next() moves, BLOB values read when asked for, and the
// affected-row count asked for when wanted: what a caller reads is the same either way.
namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

class ResultReadingTest : public ::testing::Test {
protected:
    ResultReadingTest() : db("reading", FirebirdDb::Schema::Empty) {
        conx.setParam(u"Database", db.location());
        db.exec("create table V (ID integer, T varchar(30), C char(6), N numeric(18,2),"
                " D timestamp, B boolean, BL blob sub_type text, BIN blob sub_type binary,"
                " O char(4) character set octets, W char(3) character set none)");
        // Nulls, texts with blanks at either end, a long text BLOB over many segments, a
        // binary one, octets padded with zero bytes.
        db.exec("insert into V values (1, null, null, null, null, null, null, null, null, null)");
        db.exec("insert into V values (2, ' a ', 'x  y', 12.5, '2024-02-29 13:45:06', true,"
                " 'Stra\xC3\x9F"
                "e', x'00FF10', x'41', x'E9')");
        db.exec("insert into V values (3, '', '', -0.01, null, false, '', x'', x'00000000', '')");
        db.exec("insert into V (ID, BL) values (4, (select list(cast('0123456789' as"
                " varchar(10)), '') from rdb$types a cross join (select first 20 1 as ONE from"
                " rdb$types)))");
    }

    // Every value of every row as text, bytes for the octets and binary columns.
    static Rows readAll(data::Query& q, bool forwardOnly) {
        q.setForwardOnly(forwardOnly);
        q.setSQL(u"select * from V order by ID");
        q.open();
        Rows rows;
        for (q.first(); !q.eof(); q.next()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const data::Field f = q.field(i);
                const bool binary = f.name() == u"O" || f.name() == u"BIN";
                row.push_back(f.isNull() ? testsupport::kNull
                              : binary   ? f.asBytes()
                                         : platform::toUtf8(f.asText()));
            }
            rows.push_back(std::move(row));
        }
        q.close();
        return rows;
    }

    FirebirdDb db;
    data::Connection conx;
};

TEST_F(ResultReadingTest, AForwardOnlyResultGivesTheRowsOfABufferedOne) {
    data::Transaction transaction(conx);
    data::Query q(transaction);
    const Rows buffered = readAll(q, false);
    ASSERT_EQ(buffered.size(), 4u);
    EXPECT_EQ(buffered[1], (std::vector<std::string>{"2", " a ", "x  y  ", "12.50",
                                                     "2024-02-29 13:45:06", "True",
                                                     "Stra\xC3\x9F"
                                                     "e",
                                                     std::string("\x00\xFF\x10", 3),
                                                     std::string("A\0\0\0", 4), "\xC3\xA9  "}));
    EXPECT_EQ(buffered[2][2], "      "); // a CHAR of blanks only keeps its width
    EXPECT_EQ(buffered[3][6].size(), 10u * 20u *
                                         std::stoul(db.rows("select count(*) from"
                                                            " rdb$types")[0][0]));
    EXPECT_EQ(readAll(q, true), buffered);
}

TEST_F(ResultReadingTest, AForwardOnlyResultTellsAFirstRowAndRefusesToMoveBack) {
    data::Transaction transaction(conx);
    data::Query q(transaction);
    q.setForwardOnly(true);
    q.setSQL(u"select ID from V where ID > :MIN order by ID");
    q.paramAsInteger(0, 4);
    q.open();
    EXPECT_TRUE(q.eof()); // no first row
    q.paramAsInteger(0, 2);
    q.open();
    ASSERT_FALSE(q.eof());
    q.first(); // still on the first row: allowed
    EXPECT_EQ(q.field(0).asInteger(), 3);
    EXPECT_THROW(q.recordCount(), data::UsageError);
    EXPECT_THROW(q.last(), data::UsageError);
    q.next();
    EXPECT_EQ(q.field(0).asInteger(), 4);
    EXPECT_THROW(q.first(), data::UsageError);
    q.next(); // past the end: the last row stays current
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.field(0).asInteger(), 4);
    // The statement can be opened again once its result is read.
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 3);
}

TEST_F(ResultReadingTest, ABlobIsReadWhenAskedForInTheTransactionThenActive) {
    for (const bool forwardOnly : {false, true}) {
        data::Transaction transaction(conx);
        data::Query q(transaction);
        q.setForwardOnly(forwardOnly);
        q.setSQL(u"select ID, BL from V where ID in (2, 3) order by ID");
        q.open();
        const data::Field text = q.fieldByName(u"BL");
        EXPECT_EQ(text.asText(), u"Stra\u00dfe");
        EXPECT_EQ(text.asText(), u"Stra\u00dfe"); // asked again
        q.next();
        EXPECT_EQ(text.asText(), u"");
        EXPECT_FALSE(text.isNull());
        transaction.commit();
        // Read whole but asked for only after its transaction: a clear refusal.
        if (!forwardOnly) {
            q.first();
            try {
                text.asText();
                FAIL() << "read a blob without a transaction";
            } catch (const data::UsageError& e) {
                EXPECT_STREQ(e.what(), "The value of field BL cannot be read: the transaction "
                                       "that read the row has ended");
            }
        }
        q.close();
    }
    // Nor is it read in a later transaction of the connection: only in the query's own.
    data::Transaction first(conx);
    data::Query q(first);
    q.setSQL(u"select BL from V where ID = 2");
    q.open();
    first.commit();
    data::Transaction later(conx);
    EXPECT_THROW(q.field(0).asText(), data::UsageError);
    later.rollback();
    // A step of its own (a tool's) reads its BLOBs before its transaction ends.
    const std::u16string text = loading::inOwnTransaction(conx, [](data::Transaction& own) {
        data::Query read(own);
        read.setForwardOnly(true);
        read.setSQL(u"select BL from V where ID = 2");
        read.open();
        return read.field(0).asText();
    });
    EXPECT_EQ(text, u"Stra\u00dfe");
}

// A forward-only result comes from the server row by row, from a cursor of its transaction: once
// that transaction has ended, however it ended, reading on is refused with words that say why,
// and the result is closed (a later transaction of the connection does not take it over).
TEST_F(ResultReadingTest, AForwardOnlyReadWhoseTransactionEndsIsRefusedAndClosed) {
    struct Case {
        const char* name;
        void (*end)(data::Connection&, data::Transaction&);
    };
    const Case cases[] = {
        {"committed", [](data::Connection&, data::Transaction& t) { t.commit(); }},
        {"rolled back", [](data::Connection&, data::Transaction& t) { t.rollback(); }},
        {"committed by a statement",
         [](data::Connection&, data::Transaction& t) { t.executeImmediate(u"commit"); }},
#ifndef _WIN32
        // Left out on Windows for now: reading on there after the connection was closed and
        // opened again crashes the Windows client library (a write through a freed object).
        {"connection closed", [](data::Connection& c, data::Transaction&) { c.close(); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data::Transaction transaction(conx);
        data::Query q(transaction);
        q.setForwardOnly(true);
        q.setSQL(u"select ID from V order by ID");
        q.open();
        ASSERT_EQ(q.field(0).asInteger(), 1);
        c.end(conx, transaction);
        EXPECT_FALSE(transaction.active());
        data::Transaction later(conx); // a transaction of the connection again, not the query's
        try {
            q.next();
            FAIL() << "read on after its transaction ended";
        } catch (const data::UsageError& e) {
            EXPECT_STREQ(e.what(), "The rest of the result cannot be read: the transaction that "
                                   "opened it has ended");
        }
        EXPECT_FALSE(q.active());
        EXPECT_THROW(q.next(), data::UsageError);
        later.rollback();
    }
}

// A forward-only read meets the rows its own transaction adds while it reads (a read that added
// a row per row read went on without end), so while it is open its transaction runs no change:
// the change is refused before it reaches the server, the read goes on to its own end, and then
// the change runs. Reads beside it, and its transaction's end, are no change.
TEST_F(ResultReadingTest, AnOpenForwardOnlyReadAndAChangeOfItsTransactionRefuseEachOther) {
    data::Transaction transaction(conx);
    data::Query read(transaction), insert(transaction), beside(transaction);
    read.setForwardOnly(true);
    read.setSQL(u"select ID from V order by ID");
    insert.setSQL(u"insert into V (ID) values (:ID)");
    read.open();
    std::vector<int> ids;
    for (; !read.eof(); read.next()) {
        ids.push_back(read.field(0).asInteger());
        insert.paramAsInteger(0, 100 + ids.back());
        try {
            insert.execute();
            FAIL() << "a change ran while the read was open";
        } catch (const data::UsageError& e) {
            EXPECT_STREQ(e.what(), "The statement was not run: a forward-only read of its "
                                   "transaction is still open (read it to its end or close it "
                                   "first)");
        }
        EXPECT_THROW(transaction.executeImmediate(u"delete from V"), data::UsageError);
        beside.setSQL(u"select count(*) from V");
        beside.open();
        EXPECT_EQ(beside.field(0).asInteger(), 4);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
    // Read to its end, the result is closed: the change runs.
    insert.execute();
    EXPECT_EQ(insert.rowsAffected(), 1);

    // A read closed before its end lets changes run again as well; a buffered read never stops
    // them.
    read.open();
    EXPECT_THROW(insert.execute(), data::UsageError);
    read.close();
    insert.paramAsInteger(0, 200);
    insert.execute();
    beside.setSQL(u"select ID from V order by ID");
    beside.open();
    insert.paramAsInteger(0, 201);
    insert.execute();
    EXPECT_EQ(beside.recordCount(), 6);
    transaction.rollback();
}

TEST_F(ResultReadingTest, RowsAffectedIsAskedWhenWantedAndStaysTheLastExecutes) {
    data::Transaction transaction(conx);
    data::Query q(transaction);
    data::Query other(transaction);
    q.setSQL(u"update V set N = 1 where ID <= :ID");
    q.paramAsInteger(0, 3);
    q.execute();
    other.setSQL(u"update V set N = 2 where ID = 1");
    other.execute();
    EXPECT_EQ(q.rowsAffected(), 3); // another statement ran between
    EXPECT_EQ(other.rowsAffected(), 1);
    EXPECT_EQ(q.rowsAffected(), 3); // asked again

    q.paramAsInteger(0, 0);
    q.execute();
    // The same statement text run by another query: this one's count is gone.
    other.setSQL(q.sql());
    other.paramAsInteger(0, 1);
    other.execute();
    EXPECT_EQ(other.rowsAffected(), 1);
    EXPECT_THROW(q.rowsAffected(), data::UsageError);

    // An insert returning a value; the count stays known once the transaction has ended.
    q.setSQL(u"insert into V (ID) values (:ID) returning ID");
    q.paramAsInteger(0, 9);
    q.execute();
    EXPECT_EQ(q.rowsAffected(), 1);
    q.setSQL(u"delete from V where ID > 3");
    q.execute();
    transaction.commit();
    EXPECT_EQ(q.rowsAffected(), 2);
    q.setSQL(u"delete from V where ID > 3");
    EXPECT_EQ(q.rowsAffected(), 0); // nothing run since the text was set
}

} // namespace

#include "data/Transaction.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "suite/Exceptions.h"
#include "support/FirebirdDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <firebird/Interface.h> // engine error codes

namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

class TransactionTest : public ::testing::Test {
protected:
    TransactionTest() : db("transaction"), q(conx) { conx.setParam(u"Database", db.location()); }

    void insertDepartment(int id) {
        q.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (:ID)");
        q.paramAsInteger(0, id);
        q.execute();
    }
    Rows departments() { return db.table("TBL_DEPARTMENTS", "DEPT_ID", "DEPT_ID"); }

    FirebirdDb db;
    data::Connection conx;
    data::Query q;
};

TEST_F(TransactionTest, AStatementWithoutATransactionIsRefusedBeforeItReachesTheServer) {
    conx.open();
    const auto prepared = conx.prepareCount();
    const auto executed = conx.executeCount();
    for (auto run : {+[](data::Query& query) { query.execute(); },
                     +[](data::Query& query) { query.open(); }}) {
        q.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (:ID) returning DEPT_ID");
        q.paramAsInteger(0, 1);
        try {
            run(q);
            FAIL() << "ran without a transaction";
        } catch (const suite::Error& e) {
            EXPECT_STREQ(e.what(),
                         "The statement was not run: no transaction is active on the connection");
        }
        EXPECT_FALSE(q.active());
    }
    EXPECT_THROW(conx.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (2)"),
                 suite::Error);
    // Nothing was prepared or executed, no transaction was left behind, nothing changed.
    EXPECT_EQ(conx.prepareCount(), prepared);
    EXPECT_EQ(conx.executeCount(), executed);
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(departments(), Rows{});

    // The same statements run inside a transaction.
    data::Transaction transaction(conx);
    insertDepartment(1);
    conx.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (2)");
    transaction.commit();
    EXPECT_EQ(departments(), (Rows{{"1"}, {"2"}}));
}

TEST_F(TransactionTest, AClosedConnectionIsNotOpenedByARefusedStatement) {
    EXPECT_THROW(insertDepartment(1), suite::Error);
    EXPECT_FALSE(conx.connected());
}

TEST_F(TransactionTest, AStatementThatAskedForItsOwnTransactionCommitsOrRollsBackAlone) {
    q.setOwnTransaction(true);
    insertDepartment(1);
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_THROW(insertDepartment(1), data::EDatabaseError); // the same key again
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(departments(), (Rows{{"1"}}));
    // With a transaction active it runs in that one.
    data::Transaction transaction(conx);
    insertDepartment(2);
    transaction.rollback();
    EXPECT_EQ(departments(), (Rows{{"1"}}));
}

TEST_F(TransactionTest, TheDestructorRollsBackWhatWasNotCommitted) {
    {
        data::Transaction transaction(conx);
        insertDepartment(1);
    }
    EXPECT_FALSE(conx.inTransaction());
    {
        data::Transaction transaction(conx);
        insertDepartment(2);
        transaction.commit();
    }
    EXPECT_EQ(departments(), (Rows{{"2"}}));
}

TEST_F(TransactionTest, MovingHandsTheTransactionOverAndAssigningRollsBackTheTargets) {
    data::Transaction first(conx);
    insertDepartment(1);
    data::Transaction moved(std::move(first));
    EXPECT_FALSE(first.active()); // NOLINT(bugprone-use-after-move): a moved-from one holds none
    EXPECT_THROW(first.connection(), suite::Error);
    EXPECT_TRUE(moved.active());
    EXPECT_EQ(&moved.connection(), &conx);
    moved.commit();

    data::Connection other;
    other.setParam(u"Database", db.location());
    data::Query otherQuery(other);
    data::Transaction target(conx);
    insertDepartment(2); // to be rolled back when target is assigned to
    data::Transaction source(other);
    otherQuery.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (3)");
    otherQuery.execute();
    target = std::move(source);
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_TRUE(target.active());
    EXPECT_EQ(&target.connection(), &other);
    target.commit();
    EXPECT_EQ(departments(), (Rows{{"1"}, {"3"}}));
}

TEST_F(TransactionTest, PositionalTextsKeepTheirColonVariablesAndTakeManyParameters) {
    // An EXECUTE BLOCK inserting three rows, its body using its own :variables.
    const std::u16string block =
        u"execute block (A integer = ?, B integer = ?, C integer = ?, D varchar(10) = ?)"
        u" returns (N integer) as begin"
        u"  insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (:A, :D);"
        u"  insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (:B, :D);"
        u"  insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (:C, :D);"
        u"  select count(*) from TBL_DEPARTMENTS into :N;"
        u"  suspend; end";
    data::Transaction transaction(conx);
    q.setSQL(block, data::ParamStyle::Positional);
    ASSERT_EQ(q.paramCount(), 4);
    q.paramAsInteger(0, 10);
    q.paramAsInteger(1, 11);
    q.paramAsInteger(2, 12);
    q.paramAsText(3, u"Shop");
    const auto executed = conx.executeCount();
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 3);
    EXPECT_EQ(conx.executeCount(), executed + 1); // three inserts, one statement
    transaction.commit();
    EXPECT_EQ(db.table("TBL_DEPARTMENTS", "DEPT_ID", "DEPT_ID, DESCRIPTION"),
              (Rows{{"10", "Shop"}, {"11", "Shop"}, {"12", "Shop"}}));
}

TEST_F(TransactionTest, ARunningStatementCancelledFromAnotherThreadFails) {
    data::Transaction transaction(conx);
    // Long enough to be running when the cancel arrives, and it is asked until it ends.
    q.setSQL(u"execute block as declare I bigint = 0; begin"
             u" while (I < 2000000000) do I = I + 1; end",
             data::ParamStyle::Positional);
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            conx.cancelRunningStatement();
        }
    });
    try {
        q.execute();
        done = true;
        canceller.join();
        FAIL() << "the statement ran to its end";
    } catch (const data::EDatabaseError& e) {
        done = true;
        canceller.join();
        EXPECT_TRUE(e.hasCode(isc_cancelled)) << e.what();
    }
    // The transaction is still there to be rolled back.
    EXPECT_TRUE(transaction.active());
    transaction.rollback();
}

} // namespace

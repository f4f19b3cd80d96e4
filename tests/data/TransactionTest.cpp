#include "data/Transaction.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/UsageError.h"
#include "suite/Exceptions.h"
#include "testsupport/FirebirdDb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <firebird/Interface.h> // engine error codes

namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

class TransactionTest : public ::testing::Test {
protected:
    TransactionTest() : db("transaction") { conx.setParam(u"Database", db.location()); }

    static void insertDepartment(data::Transaction& transaction, int id) {
        data::Query q(transaction);
        q.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (:ID)");
        q.paramAsInteger(0, id);
        q.execute();
    }
    Rows departments() { return db.table("TBL_DEPARTMENTS", "DEPT_ID", "DEPT_ID"); }

    FirebirdDb db;
    data::Connection conx;
};

TEST_F(TransactionTest, AStatementWhoseTransactionHasEndedIsRefusedBeforeItReachesTheServer) {
    for (const bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "rolled back");
        data::Transaction ended(conx);
        data::Query q(ended);
        committed ? ended.commit() : ended.rollback();
        const auto prepared = conx.prepareCount();
        const auto executed = conx.executeCount();
        for (auto run : {+[](data::Query& query) { query.execute(); },
                         +[](data::Query& query) { query.open(); }}) {
            q.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (:ID) returning DEPT_ID");
            q.paramAsInteger(0, 1);
            try {
                run(q);
                FAIL() << "ran after its transaction";
            } catch (const data::UsageError& e) {
                EXPECT_STREQ(e.what(), "The statement was not run: its transaction has ended");
            }
            EXPECT_FALSE(q.active());
        }
        try {
            ended.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (2)");
            FAIL() << "ran after its transaction";
        } catch (const data::UsageError& e) {
            EXPECT_STREQ(e.what(), "The statement was not run: its transaction has ended");
        }
        // Nothing was prepared or executed, no transaction was left behind, nothing changed.
        EXPECT_EQ(conx.prepareCount(), prepared);
        EXPECT_EQ(conx.executeCount(), executed);
        EXPECT_FALSE(conx.inTransaction());
        EXPECT_EQ(departments(), Rows{});

        // Nor does a later transaction of the connection take the statement over.
        data::Transaction later(conx);
        EXPECT_THROW(q.execute(), data::UsageError);
        later.rollback();
    }

    // The same statements run inside their transaction.
    data::Transaction transaction(conx);
    insertDepartment(transaction, 1);
    transaction.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (2)");
    transaction.commit();
    EXPECT_EQ(departments(), (Rows{{"1"}, {"2"}}));
}

TEST_F(TransactionTest, AClosedConnectionIsNotOpenedByARefusedStatement) {
    data::Transaction transaction(conx);
    conx.close();
    EXPECT_FALSE(transaction.active());
    EXPECT_THROW(insertDepartment(transaction, 1), data::UsageError);
    EXPECT_THROW(transaction.executeImmediate(u"delete from TBL_DEPARTMENTS"), data::UsageError);
    EXPECT_FALSE(conx.connected());
}

TEST_F(TransactionTest, TheDestructorRollsBackWhatWasNotCommitted) {
    {
        data::Transaction transaction(conx);
        insertDepartment(transaction, 1);
    }
    EXPECT_FALSE(conx.inTransaction());
    {
        data::Transaction transaction(conx);
        insertDepartment(transaction, 2);
        transaction.commit();
    }
    EXPECT_EQ(departments(), (Rows{{"2"}}));
}

TEST_F(TransactionTest, MovingHandsTheTransactionOverAndAssigningRollsBackTheTargets) {
    data::Transaction first(conx);
    data::Query madeBefore(first);
    insertDepartment(first, 1);
    data::Transaction moved(std::move(first));
    EXPECT_FALSE(first.active()); // NOLINT(bugprone-use-after-move): a moved-from one holds none
    EXPECT_THROW(first.connection(), data::UsageError);
    EXPECT_THROW(data::Query{first}, data::UsageError);
    EXPECT_TRUE(moved.active());
    EXPECT_EQ(&moved.connection(), &conx);
    // A statement made before the move runs in the transaction it was made from, now moved's.
    madeBefore.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (4)");
    madeBefore.execute();
    moved.commit();
    EXPECT_THROW(madeBefore.execute(), data::UsageError);

    data::Connection other;
    other.setParam(u"Database", db.location());
    data::Transaction target(conx);
    data::Query targetQuery(target);
    insertDepartment(target, 2); // to be rolled back when target is assigned to
    data::Transaction source(other);
    data::Query otherQuery(source);
    otherQuery.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (3)");
    otherQuery.execute();
    target = std::move(source);
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_TRUE(target.active());
    EXPECT_EQ(&target.connection(), &other);
    // The statement made from the rolled-back transaction does not follow the object.
    targetQuery.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (5)");
    EXPECT_THROW(targetQuery.execute(), data::UsageError);
    target.commit();
    EXPECT_EQ(departments(), (Rows{{"1"}, {"3"}, {"4"}}));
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
    data::Query q(transaction);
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
    data::Query q(transaction);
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

// A check the database makes only at commit (an ON TRANSACTION COMMIT trigger): the commit fails
// with its message, and the transaction is still there, its work visible to its own statements,
// to be rolled back.
TEST_F(TransactionTest, ACommitTheDatabaseRefusesLeavesTheTransactionActiveForARollback) {
    {
        data::Transaction ddl(conx);
        ddl.executeImmediate(u"create exception DESCRIPTION_MISSING 'A department needs a "
                             u"description'");
        ddl.executeImmediate(
            u"create trigger CHECK_AT_COMMIT on transaction commit as begin "
            u"if (exists(select 1 from TBL_DEPARTMENTS where DESCRIPTION is null)) then "
            u"exception DESCRIPTION_MISSING; end");
        ddl.commit();
    }
    data::Transaction transaction(conx);
    insertDepartment(transaction, 1); // without a description
    try {
        transaction.commit();
        FAIL() << "the commit went through";
    } catch (const data::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("A department needs a description"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(transaction.active());
    EXPECT_TRUE(conx.inTransaction());
    data::Query count(transaction);
    count.setSQL(u"select count(*) from TBL_DEPARTMENTS");
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 1);
    transaction.rollback();
    EXPECT_FALSE(transaction.active());
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(departments(), Rows{});
    // The connection goes on: a transaction that satisfies the check commits.
    data::Transaction next(conx);
    next.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (2, 'Shop')");
    next.commit();
    EXPECT_EQ(departments(), (Rows{{"2"}}));
}

// COMMIT or ROLLBACK run as SQL ends the transaction on the server: the Transaction object then
// says it has ended, refuses to end it again and makes way for the next one.
TEST_F(TransactionTest, AStatementThatEndsItsTransactionLeavesTheObjectEnded) {
    struct Case {
        const char* name;
        bool prepared; // through a Query, or run once (executeImmediate)
        const char16_t* sql;
        Rows after;
    };
    for (const Case& c : {Case{"commit, prepared", true, u"commit", Rows{{"1"}}},
                          Case{"commit, immediate", false, u"commit", Rows{{"1"}}},
                          Case{"rollback, prepared", true, u"rollback", Rows{}},
                          Case{"rollback, immediate", false, u"rollback", Rows{}}}) {
        SCOPED_TRACE(c.name);
        db.exec("delete from TBL_DEPARTMENTS");
        data::Transaction transaction(conx);
        insertDepartment(transaction, 1);
        data::Query ending(transaction);
        if (c.prepared) {
            ending.setSQL(c.sql);
            ending.execute();
        } else {
            transaction.executeImmediate(c.sql);
        }
        EXPECT_FALSE(transaction.active());
        EXPECT_FALSE(conx.inTransaction());
        EXPECT_EQ(&transaction.connection(), &conx);
        EXPECT_THROW(transaction.commit(), data::UsageError);
        EXPECT_THROW(transaction.rollback(), data::UsageError);
        EXPECT_THROW(insertDepartment(transaction, 2), data::UsageError);
        EXPECT_EQ(departments(), c.after);
        data::Transaction next(conx);
        EXPECT_TRUE(next.active());
    }
}

// A Transaction object that outlives its connection: the connection rolled the transaction back
// as it went, and the object does nothing more (it used to read the freed connection).
TEST_F(TransactionTest, ATransactionThatOutlivesItsConnectionHasEndedWithIt) {
    auto shortLived = std::make_unique<data::Connection>();
    shortLived->setParam(u"Database", db.location());
    auto transaction = std::make_unique<data::Transaction>(*shortLived);
    data::Query statement(*transaction);
    insertDepartment(*transaction, 1);
    shortLived.reset();

    EXPECT_FALSE(transaction->active());
    try {
        transaction->connection();
        FAIL() << "handed out a connection that is gone";
    } catch (const data::UsageError& e) {
        EXPECT_STREQ(e.what(), "The transaction's connection is gone");
    }
    EXPECT_THROW(transaction->commit(), data::UsageError);
    EXPECT_THROW(transaction->rollback(), data::UsageError);
    EXPECT_THROW(transaction->executeImmediate(u"delete from TBL_DEPARTMENTS"), data::UsageError);
    statement.setSQL(u"delete from TBL_DEPARTMENTS");
    EXPECT_THROW(statement.execute(), data::UsageError);
    EXPECT_THROW(statement.connection(), data::UsageError);
    EXPECT_THROW(data::Query{*transaction}, data::UsageError);
    transaction.reset(); // does nothing: there is nothing left to roll back
    EXPECT_EQ(departments(), Rows{});
}

} // namespace

#include "loading/Loading.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "data/UsageError.h"
#include "suite/Exceptions.h"
#include "testsupport/FirebirdDb.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The tools' own way to load data: each statement or step in a transaction of its own.
namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

class LoadingTest : public ::testing::Test {
protected:
    LoadingTest() : db("loading") { conx.setParam(u"Database", db.location()); }

    Rows departments() { return db.table("TBL_DEPARTMENTS", "DEPT_ID", "DEPT_ID"); }

    FirebirdDb db;
    data::Connection conx;
};

TEST_F(LoadingTest, AStatementOfItsOwnCommitsOrRollsBackAlone) {
    loading::executeAlone(conx, u"insert into TBL_DEPARTMENTS (DEPT_ID) values (1)");
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(departments(), (Rows{{"1"}})); // committed
    EXPECT_THROW(loading::executeAlone(conx, u"insert into TBL_DEPARTMENTS (DEPT_ID) values (1)"),
                 data::EDatabaseError); // the same key again
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(departments(), (Rows{{"1"}}));
}

TEST_F(LoadingTest, AStepOfItsOwnCommitsWhatItDidOrRollsBackWhenItFails) {
    const int read = loading::inOwnTransaction(conx, [](data::Transaction& transaction) {
        transaction.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (2)");
        data::Query count(transaction);
        count.setSQL(u"select count(*) from TBL_DEPARTMENTS");
        count.open();
        return count.field(0).asInteger();
    });
    EXPECT_EQ(read, 1);
    EXPECT_EQ(departments(), (Rows{{"2"}}));
    EXPECT_THROW(loading::inOwnTransaction(conx,
                                           [](data::Transaction& transaction) {
                                               transaction.executeImmediate(
                                                   u"insert into TBL_DEPARTMENTS (DEPT_ID) "
                                                   u"values (3)");
                                               throw std::runtime_error("the step failed");
                                           }),
                 std::runtime_error);
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(departments(), (Rows{{"2"}}));
    // A step that ended its transaction itself is not ended again.
    loading::inOwnTransaction(conx, [](data::Transaction& transaction) {
        transaction.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (4)");
        transaction.executeImmediate(u"rollback");
    });
    EXPECT_EQ(departments(), (Rows{{"2"}}));
}

// A transaction of its own is a transaction of the connection like any other: with one active,
// the step is refused and the active one is left as it was.
TEST_F(LoadingTest, AStepOfItsOwnIsRefusedWhileTheConnectionHasATransaction) {
    data::Transaction active(conx);
    active.executeImmediate(u"insert into TBL_DEPARTMENTS (DEPT_ID) values (5)");
    try {
        loading::executeAlone(conx, u"insert into TBL_DEPARTMENTS (DEPT_ID) values (6)");
        FAIL() << "ran beside the active transaction";
    } catch (const data::UsageError& e) {
        EXPECT_STREQ(e.what(), "A transaction is already active on this connection");
    }
    EXPECT_TRUE(active.active());
    active.commit();
    EXPECT_EQ(departments(), (Rows{{"5"}}));
}

TEST_F(LoadingTest, AScriptRunsEachStatementInATransactionOfItsOwn) {
    // The table made by the first statement is there for the next; a failing statement leaves
    // the ones before it committed and stops the script.
    EXPECT_THROW(loading::runSqlScript(conx, u"create table T (ID integer not null primary key);"
                                             u"insert into T values (1);"
                                             u"insert into T values (1);"
                                             u"insert into T values (2);"),
                 data::EDatabaseError);
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(db.table("T", "ID"), (Rows{{"1"}}));
}

} // namespace

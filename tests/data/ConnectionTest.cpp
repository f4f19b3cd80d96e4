/*
 * Exercises a database connection from its parameter list through opening, transactions and
 * closing, to creating and dropping a database. Parameters are kept as "name=value" lines and take
 * effect when the connection opens, either by open() or by starting a transaction on it. Failures
 * to open surface as EDatabaseError, calls made in the wrong state as UsageError, and the tests
 * check afterwards that the connection's state still tells the truth. Where a real database is
 * needed, FirebirdDb supplies it, and its own attachment serves as the second party that commits
 * rows or reads back what was committed.
 */
#include "data/Connection.h"
#include "data/ClientLibrary.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "data/UsageError.h"
#include "suite/Exceptions.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h> // engine error codes

namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

// A replaced line keeps its place but takes the spelling of the latest call: "Database=" in second
// position becomes "database=/data/shop.fdb", still second. An unknown name is appended, and an
// empty value removes the line, so SQLDialect is gone from the result.
TEST(ConnectionParams, SetReplacesAppendsAndRemovesLines) {
    data::Connection conx;
    conx.setParams({u"DriverName=Firebird", u"Database=", u"SQLDialect=3"});
    conx.setParam(u"database", u"/data/shop.fdb"); // names ignore letter case
    conx.setParam(u"User_Name", u"SYSDBA");
    conx.setParam(u"SQLDialect", u"");
    EXPECT_EQ(conx.params(),
              (std::vector<std::u16string>{u"DriverName=Firebird", u"database=/data/shop.fdb",
                                           u"User_Name=SYSDBA"}));
    EXPECT_EQ(conx.param(u"DATABASE"), u"/data/shop.fdb");
    // A parameter that has no line reads as empty text, not as an error.
    EXPECT_EQ(conx.param(u"Password"), u"");
    conx.setParam(u"Database", u"");
    conx.setParam(u"Missing", u""); // removing a line that is not there changes nothing
    EXPECT_EQ(conx.params(),
              (std::vector<std::u16string>{u"DriverName=Firebird", u"User_Name=SYSDBA"}));
    // A value may itself hold "=".
    conx.setParam(u"Extra", u"a=b");
    // The name ends at the first "=", so the line "Extra=a=b" gives the value "a=b".
    EXPECT_EQ(conx.param(u"Extra"), u"a=b");
}

TEST(Connection, ClosingAClosedConnectionDoesNothing) {
    data::Connection conx;
    EXPECT_FALSE(conx.connected());
    EXPECT_NO_THROW(conx.close());
    EXPECT_NO_THROW(conx.close());
    EXPECT_FALSE(conx.connected());
}

TEST(Connection, OpeningWithoutADatabaseFailsClearly) {
    data::Connection conx;
    // The other lines are filled in, so the absent Database line is what the message has to name.
    conx.setParams({u"DriverName=Firebird", u"User_Name=SYSDBA"});
    try {
        conx.open();
        FAIL() << "opened without a database";
    } catch (const data::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Database"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(conx.connected());
}

TEST(Connection, InvalidParameterValuesFailBeforeConnecting) {
    testsupport::TempDir dir;
    for (const auto& [name, value] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"IsolationLevel", u"Chaos"}, {u"WaitOnLocks", u"Maybe"}, {u"SQLDialect", u"4"}}) {
        // A new connection for each pair keeps one bad value from carrying over into the next
        // case.
        data::Connection conx;
        conx.setParam(u"Database", u"/nonexistent/x.fdb");
        conx.setParam(name, value);
        EXPECT_THROW(conx.open(), data::EDatabaseError);
        EXPECT_FALSE(conx.connected());
    }
}

TEST(Connection, MissingClientLibraryIsAConnectionFailureNamingIt) {
    FirebirdDb db("missinglib");
    data::Connection conx;
    // The database exists and its location is right, which leaves the library name as the cause of
    // the failure.
    conx.setParam(u"Database", db.location());
    data::setClientLibrary("libvellicor-no-such-client.so.2");
    try {
        conx.open();
        // The library name is set outside the connection and outlives this test. FAIL() returns
        // from the function at once, so the name has to be put back before it, here as well as in
        // the handler.
        data::setClientLibrary("");
        FAIL() << "opened without a client library";
    } catch (const data::EDatabaseError& e) {
        data::setClientLibrary("");
        EXPECT_NE(std::string(e.what()).find("libvellicor-no-such-client.so.2"), std::string::npos)
            << e.what();
        // No server was reached, so there is no engine code to carry and it stays 0.
        EXPECT_EQ(e.errorCode(), 0);
    }
    EXPECT_FALSE(conx.connected());
    // With the library back the same connection opens.
    conx.open();
    EXPECT_TRUE(conx.connected());
}

// The embedded engine's file paths and its attachment without a login: the Linux build only.
#ifndef _WIN32
TEST(Connection, MissingDatabaseFileCarriesTheServerMessageCodeAndSqlState) {
    testsupport::TempDir dir;
    data::Connection conx;
    conx.setParam(u"Database", u"/nonexistent-vellicor/none.fdb");
    try {
        conx.open();
        FAIL() << "opened a missing file";
    } catch (const data::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-vellicor/none.fdb"), std::string::npos)
            << e.what();
        // Unlike a library that cannot be loaded, this failure comes from the engine, so its own
        // code and the SQLSTATE of a connection that could not be established come along.
        EXPECT_EQ(e.errorCode(), isc_io_error);
        EXPECT_EQ(e.sqlState(), "08001");
    }
    EXPECT_FALSE(conx.connected());
}
#endif

TEST(Connection, TransactionStartOpensAClosedConnectionWithItsCurrentParameters) {
    FirebirdDb db("autoopen");
    data::Connection conx;
    conx.setParam(u"Database", u"/nonexistent-vellicor/none.fdb");
    // The braces matter: with parentheses the statement would declare a new variable named conx
    // instead of starting a transaction on this one.
    EXPECT_THROW(data::Transaction{conx}, data::EDatabaseError);
    EXPECT_FALSE(conx.inTransaction());
    // The failed start left nothing behind, so correcting the path is enough for the next start to
    // open the connection.
    conx.setParam(u"Database", db.location());
    data::Transaction transaction(conx);
    EXPECT_TRUE(conx.connected());
    EXPECT_TRUE(transaction.active());
    EXPECT_TRUE(conx.inTransaction());
    transaction.commit();
    EXPECT_FALSE(transaction.active());
    EXPECT_FALSE(conx.inTransaction());
}

TEST(Connection, OneTransactionAtATime) {
    FirebirdDb db("onetx");
    data::Connection conx;
    conx.setParam(u"Database", db.location());
    data::Transaction transaction(conx);
    // The refused second start must leave the first transaction running, as the next check
    // confirms.
    EXPECT_THROW(data::Transaction{conx}, data::UsageError);
    EXPECT_TRUE(transaction.active());
    transaction.rollback();
    EXPECT_FALSE(conx.inTransaction());
    // An ended transaction cannot be ended again.
    EXPECT_THROW(transaction.commit(), data::UsageError);
    EXPECT_THROW(transaction.rollback(), data::UsageError);
}

TEST(Connection, CommitKeepsRollbackAndCloseUndo) {
    FirebirdDb db("commit");
    data::Connection conx;
    conx.setParam(u"Database", db.location());
    auto insert = [](data::Transaction& transaction, int id) {
        data::Query q(transaction);
        q.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (:ID, 'd')");
        q.paramAsInteger(0, id);
        q.execute();
    };

    data::Transaction first(conx);
    insert(first, 1);
    first.commit();
    data::Transaction second(conx);
    insert(second, 2);
    second.rollback();
    data::Transaction third(conx);
    insert(third, 3);
    // Closing reaches the Transaction object too: third is still in scope but no longer active.
    conx.close(); // an open transaction is rolled back, never committed by closing
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_FALSE(third.active());

    // Of the rows 1, 2 and 3 only the committed 1 is left.
    EXPECT_EQ(db.table("TBL_DEPARTMENTS", "DEPT_ID", "DEPT_ID"), (Rows{{"1"}}));
}

TEST(Connection, ReadCommittedSeesOtherCommitsWithoutWaiting) {
    FirebirdDb db("readcommitted");
    data::Connection conx;
    conx.setParam(u"Database", db.location());
    // No IsolationLevel is set, so this pins the default. The same transaction counts 0, then 1
    // after the other attachment's commit; a snapshot transaction would count 0 both times.
    data::Transaction transaction(conx);
    data::Query q(transaction);
    q.setSQL(u"select count(*) from TBL_DEPARTMENTS");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 0);
    db.exec("insert into TBL_DEPARTMENTS (DEPT_ID) values (1)"); // another attachment
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    transaction.commit();
}

// A password the embedded engine does not ask for: the Linux build only.
#ifndef _WIN32
TEST(Connection, DefinitionParametersAreAccepted) {
    // The data module's lines, of which some are for other layers and are ignored here.
    FirebirdDb db("definition");
    data::Connection conx;
    conx.setParams({u"DriverName=Firebird", u"Database=", u"RoleName=RoleName", u"User_Name=SYSDBA",
                    u"Password=secret", u"ServerCharSet=", u"SQLDialect=3", u"ErrorResourceFile=",
                    u"LocaleCode=0000", u"BlobSize=-1", u"CommitRetain=True", u"WaitOnLocks=True",
                    u"IsolationLevel=ReadCommitted", u"Trim Char=False", u"DriverID=FB"});
    conx.setParam(u"Database", db.location());
    conx.open();
    data::Transaction transaction(conx);
    data::Query q(transaction);
    // Asks the server what this attachment really got, rather than trusting the parameters. The
    // trim is needed because system names come padded with blanks.
    q.setSQL(u"select trim(c.RDB$CHARACTER_SET_NAME), current_role from MON$ATTACHMENTS a"
             u" join RDB$CHARACTER_SETS c on c.RDB$CHARACTER_SET_ID = a.MON$CHARACTER_SET_ID"
             u" where a.MON$ATTACHMENT_ID = current_connection");
    q.open();
    EXPECT_EQ(q.field(0).asText(), u"UTF8");
    // A role that does not exist is not an error: the attachment works without one.
    EXPECT_EQ(q.field(1).asText(), u"NONE");
}
#endif

// A file of this machine: the Linux build only.
#ifndef _WIN32
TEST(Connection, CreateAndDropDatabase) {
    testsupport::TempDir dir;
    const auto file = dir / "created.fdb";
    data::Connection conx;
    conx.setParam(u"Database", std::u16string(file.u16string()));
    conx.createDatabase();
    EXPECT_TRUE(conx.connected());
    EXPECT_TRUE(std::filesystem::exists(file));
    // Creating again on a connection that is already open is misuse by the caller, and the
    // database just made stays usable for the drop below.
    EXPECT_THROW(conx.createDatabase(), data::UsageError);
    conx.dropDatabase();
    EXPECT_FALSE(conx.connected());
    EXPECT_FALSE(std::filesystem::exists(file));
}
#endif

} // namespace

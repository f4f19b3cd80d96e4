#ifndef _WIN32

#include "data/Connection.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "data/FbClient.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "support/FirebirdServer.h"
#include "testsupport/FirebirdDb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <firebird/Interface.h> // engine error codes

namespace {

using testsupport::FirebirdDb;
using testsupport::FirebirdServer;

class ServerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!FirebirdServer::available(&why))
            GTEST_SKIP() << why;
        server = std::make_unique<FirebirdServer>();
        db = std::make_unique<FirebirdDb>("remote");
        db->exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('123', 1);"
                 "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('0123', 2);"
                 "insert into TBL_BARCODES (BAR_ID, BARCODE) values (1, 'ABC')");
        db->disconnect(); // the server opens the file exclusively
    }

    void connect(data::Connection& conx, const std::u16string& password) {
        conx.setParam(u"Database", server->location(db->path()));
        conx.setParam(u"RoleName", u"RoleName");
        conx.setParam(u"User_Name", data::connectionUserName());
        conx.setParam(u"Password", password);
        conx.open();
    }

    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<FirebirdDb> db;
};

TEST_F(ServerConnectionTest, ConnectsThroughTheServerAndRunsStatements) {
    data::Connection conx;
    connect(conx, data::connectionPassword());
    data::Transaction transaction(conx);
    data::Query q(transaction);
    q.setSQL(u"select MON$REMOTE_PROTOCOL, current_role from MON$ATTACHMENTS"
             u" where MON$ATTACHMENT_ID = current_connection");
    q.open();
    EXPECT_EQ(q.field(0).asText(), u"TCPv4");
    EXPECT_EQ(q.field(1).asText(), u"NONE");

    q.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where BUTTON = :BTN");
    q.paramAsInteger(0, 123);
    q.execute();
    EXPECT_EQ(q.rowsAffected(), 1);
    q.setSQL(u"select BUTTON from TBL_BARCODES b join TBL_PRODUCT_GLYPHS g on 1 = 1"
             u" order by cast(b.BARCODE as Numeric(18,2))");
    // Through a server the failed cast comes with the first fetch; open() fetches all.
    EXPECT_THROW(q.open(), data::EDatabaseError);
    EXPECT_TRUE(transaction.active());
    transaction.rollback();
    conx.close();
    EXPECT_FALSE(conx.connected());
}

TEST_F(ServerConnectionTest, ALostConnectionFailsTheRollbackButLeavesNothingBehind) {
    data::Connection conx;
    connect(conx, data::connectionPassword());
    data::Transaction transaction(conx);
    data::Query q(transaction);
    q.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where BUTTON = :BTN");
    q.paramAsText(0, u"123");
    q.execute();
    server->stop();

    // The run's error path: the statement fails, the rollback fails, and neither leaves a
    // transaction or attachment behind that a later close would trip over.
    EXPECT_THROW(q.execute(), data::EDatabaseError);
    EXPECT_TRUE(transaction.active());
    // The client reports the lost attachment on the rollback or quietly drops the transaction.
    try {
        transaction.rollback();
    } catch (const data::EDatabaseError&) {
    }
    EXPECT_FALSE(conx.inTransaction());
    try {
        conx.close(); // the client may or may not report the dead attachment
    } catch (const data::EDatabaseError&) {
    }
    EXPECT_FALSE(conx.connected());
    EXPECT_NO_THROW(conx.close());
}

TEST_F(ServerConnectionTest, ResultsStreamAndBlobsAndCountsComeWhenAskedThroughTheServer) {
    data::Connection conx;
    connect(conx, data::connectionPassword());
    data::Transaction transaction(conx);
    data::Query q(transaction);
    q.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = TILL_ID + 10");
    q.execute();
    EXPECT_EQ(q.rowsAffected(), 2);

    q.setForwardOnly(true);
    q.setSQL(u"select g.BUTTON, g.TILL_ID, cast(g.BUTTON || '-note' as blob sub_type text) as NOTE"
             u" from TBL_PRODUCT_GLYPHS g order by g.TILL_ID");
    q.open();
    std::vector<std::u16string> seen;
    for (; !q.eof(); q.next())
        seen.push_back(q.field(0).asText() + u" " + q.field(1).asText() + u" " +
                       q.fieldByName(u"NOTE").asText());
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"123 11 123-note", u"0123 12 0123-note"}));
    transaction.rollback();
}

TEST_F(ServerConnectionTest, AWrongPasswordFailsWithTheServerMessageAndNeverShowsIt) {
    data::Connection conx;
    const std::u16string wrong = u"not-the-Password-42";
    try {
        connect(conx, wrong);
        FAIL() << "connected with a wrong password";
    } catch (const data::EDatabaseError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Your user name and password are not defined"), std::string::npos)
            << message;
        EXPECT_EQ(message.find("not-the-Password-42"), std::string::npos);
        EXPECT_EQ(e.errorCode(), isc_login);
        EXPECT_EQ(e.sqlState(), "28000");
    }
    EXPECT_FALSE(conx.connected());
}

TEST_F(ServerConnectionTest, APlainPathIsOpenedHereEvenWhileTheServerHoldsTheFile) {
    data::Connection remote;
    connect(remote, data::connectionPassword());
    // The embedded engine cannot share the file with the server; it must not silently go
    // through the server instead.
    data::Connection local;
    local.setParam(u"Database", db->location());
    EXPECT_THROW(local.open(), data::EDatabaseError);
    remote.close();
    local.open();
    data::Transaction transaction(local);
    data::Query q(transaction);
    q.setSQL(u"select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS"
             u" where MON$ATTACHMENT_ID = current_connection");
    q.open();
    EXPECT_TRUE(q.field(0).isNull()); // embedded: no network protocol
}

// A cancel that the connection never answers (here the attachment refuses to be cancelled, as
// it would stay waiting when a cancel and a statement cross on the wire) ends the connection from
// this side after a while: the statement waiting for a row fails long before its lock timeout, and
// the server rolls its transaction back.
TEST_F(ServerConnectionTest, ACancelThatIsNotAnsweredEndsTheConnection) {
    data::Connection till;
    connect(till, data::connectionPassword());
    data::Transaction held(till);
    data::Query hold(held);
    hold.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 5 where BUTTON = '123'");
    hold.execute();

    data::Connection conx;
    conx.setParam(u"LockTimeout", u"120");
    connect(conx, data::connectionPassword());
    {
        data::fbclient::Status status;
        data::detail::attachmentOf(conx)->cancelOperation(status.get(), fb_cancel_disable);
        ASSERT_NO_THROW(status.check());
    }
    data::Transaction transaction(conx);
    data::Query wait(transaction);
    wait.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 7 where BUTTON = '123'");
    std::thread canceller([&conx] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        conx.cancelRunningStatement();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(wait.execute(), data::EDatabaseError);
    canceller.join();
    // Not the lock timeout that ended the wait: the connection was ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    try {
        conx.close();
    } catch (const std::exception&) {
        // The connection is gone already; closing it only forgets it.
    }

    held.rollback();
    data::Transaction look(till);
    data::Query row(look);
    row.setSQL(u"select TILL_ID from TBL_PRODUCT_GLYPHS where BUTTON = '123'");
    row.open();
    EXPECT_EQ(row.field(0).asInteger(), 1);
}

} // namespace

#endif

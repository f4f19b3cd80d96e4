/*
 * Checks that creating the data module reads the default database entry from the registry, fills
 * in the connection parameters and connects, and that destroying it closes the connection. An
 * entry's ServerPath ends up in _remDataFile and the Database parameter, its LocalPath in
 * _locDataFile. The failure tests show how far that sequence got before it threw, and that the
 * module object exists afterwards. Registry entries and environment overrides have to be in place
 * before createDataModule, which does its reading and connecting within the one call.
 */
#ifndef _WIN32

#include "data/ClientLibrary.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "platform/TextConv.h"
#include "suite/uOrvoReg.h"
#include "support/FirebirdServer.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

namespace {

using dm_main::Tdm;
using testsupport::FirebirdDb;

// The parameter lines of a freshly built module, in order. Other tests index into this list (1 is
// Database, 3 is User_Name, 4 is Password), so inserting or moving a line here means adjusting
// those positions.
const std::vector<std::u16string> kDefinition = {u"DriverName=Firebird",
                                                 u"Database=",
                                                 u"RoleName=RoleName",
                                                 u"User_Name=",
                                                 u"Password=",
                                                 u"ServerCharSet=",
                                                 u"SQLDialect=3",
                                                 u"ErrorResourceFile=",
                                                 u"LocaleCode=0000",
                                                 u"BlobSize=-1",
                                                 u"CommitRetain=True",
                                                 u"WaitOnLocks=True",
                                                 u"IsolationLevel=ReadCommitted",
                                                 u"Trim Char=False",
                                                 u"DriverID=FB"};

// Each test gets its own registry hives and a default connection user and password.
class DmMainTest : public ::testing::Test {
protected:
    // Both variables start unset, because values from the developer's own environment would
    // otherwise change the User_Name and Password lines the tests compare.
    DmMainTest() : user("ISC_USER", std::nullopt), password("ISC_PASSWORD", std::nullopt) {}

    // Registers a database entry and makes the given name the default.
    void registerDatabase(const std::u16string& entry, const std::u16string& defaultName,
                          const std::u16string& serverPath, const std::u16string& localPath) {
        // The entry and the default name are stored separately, so a test can let them differ, as
        // with "SHOP ONE" and "shop one".
        uOrvoReg::TOrvoReg store;
        store.writeString(u"Database\\List\\" + entry, u"ServerPath", serverPath);
        store.writeString(u"Database\\List\\" + entry, u"LocalPath", localPath);
        store.setLastUsedDB(defaultName);
    }

    testsupport::RegistrySandbox registry;
    testsupport::ScopedEnv user;
    testsupport::ScopedEnv password;
};

// No registry entry is written here: building a Tdm needs none, since reading the settings and
// connecting belong to createDataModule.
TEST_F(DmMainTest, BuiltFromItsDefinitionWithTheConnectionClosed) {
    Tdm module;
    EXPECT_EQ(module.conx.params(), kDefinition);
    EXPECT_FALSE(module.conx.connected());
    EXPECT_TRUE(module._remDataFile.empty());
}

TEST_F(DmMainTest, NoDatabaseSettingsFailOnceWithTheLayersMessage) {
    std::unique_ptr<Tdm> dm;
    try {
        dm_main::createDataModule(dm);
        FAIL() << "connected without database settings";
    } catch (const data::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Database"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(dm); // the module exists all the same
    EXPECT_TRUE(dm->_remDataFile.empty());
    EXPECT_TRUE(dm->_locDataFile.empty());
    EXPECT_FALSE(dm->conx.connected());
    // An absent line also reads as empty text, so this check cannot tell an empty Database line
    // from a removed one. The size can: 15 lines become 14.
    EXPECT_EQ(dm->conx.param(u"Database"), u"");
    EXPECT_EQ(dm->conx.params().size(), kDefinition.size() - 1); // the Database line is gone
    // Closing at exit closes nothing and tells nothing.
    EXPECT_NO_THROW(dm_main::destroyDataModule(dm));
    EXPECT_FALSE(dm);
}

TEST_F(DmMainTest, ALowerCaseDefaultNameFindsItsEntryAndConnects) {
    FirebirdDb db("dm");
    registerDatabase(u"SHOP ONE", u"shop one", db.location(), u"/local/view/shop.fdb");
    std::unique_ptr<Tdm> dm;
    dm_main::createDataModule(dm);
    EXPECT_EQ(dm->_remDataFile, db.location());
    // The local path is recorded but not connected to; the Database parameter below holds the
    // server path.
    EXPECT_EQ(dm->_locDataFile, u"/local/view/shop.fdb");
    EXPECT_TRUE(dm->conx.connected());
    // The definition's lines in their order, three of them filled in.
    std::vector<std::u16string> expected = kDefinition;
    expected[1] = u"Database=" + db.location();
    expected[3] = u"User_Name=SYSDBA";
    expected[4] = u"Password=" + data::connectionPassword();
    EXPECT_EQ(dm->conx.params(), expected);

    {
        // A real query shows that the attachment works, beyond what connected() reports. The count
        // is 0 because nothing has been inserted into the new database.
        data::Transaction transaction(dm->conx);
        data::Query q(transaction);
        q.setSQL(u"select count(*) from TBL_PRODUCT_GLYPHS");
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), 0);
    }

    dm->DataModuleDestroy();
    EXPECT_FALSE(dm->conx.connected());
    // The connection is already closed here, so a repeated destroy must do nothing rather than
    // fail.
    EXPECT_NO_THROW(dm->DataModuleDestroy());
    // A closed connection opens again on its next use, with the same parameters.
    {
        // Starting the transaction is what reopens the connection. The braces end it before
        // destroyDataModule takes away the connection it runs on.
        data::Transaction transaction(dm->conx);
        EXPECT_TRUE(dm->conx.connected());
    }
    dm_main::destroyDataModule(dm);
    EXPECT_FALSE(dm);
}

TEST_F(DmMainTest, AServerPathGoesThroughTheServerUnchanged) {
    std::string why;
    // Where a server is required, available() returns true even if none is found. The constructor
    // below then throws, so the test fails instead of being skipped.
    if (!testsupport::FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    testsupport::FirebirdServer server;
    FirebirdDb db("dmremote");
    // The helper lets go of the file first; from here on it is reached through the server.
    db.disconnect();
    registerDatabase(u"REMOTE", u"Remote", server.location(db.path()), u"");
    std::unique_ptr<Tdm> dm;
    dm_main::createDataModule(dm);
    EXPECT_EQ(dm->_remDataFile, server.location(db.path()));
    {
        data::Transaction transaction(dm->conx);
        data::Query q(transaction);
        // MON$ATTACHMENTS has a row per attachment, so the filter picks this one. An embedded
        // attachment has a null protocol, which would read as empty text; TCPv4 shows that the
        // host part of the path was used.
        q.setSQL(u"select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS"
                 u" where MON$ATTACHMENT_ID = current_connection");
        q.open();
        EXPECT_EQ(q.field(0).asText(), u"TCPv4");
    }
    dm_main::destroyDataModule(dm);
}

TEST_F(DmMainTest, AWrongPasswordFailsWithTheServerMessageWithoutThePassword) {
    std::string why;
    if (!testsupport::FirebirdServer::available(&why))
        GTEST_SKIP() << why;
    testsupport::FirebirdServer server; // made with the default password
    FirebirdDb db("dmpassword");
    db.disconnect();
    registerDatabase(u"REMOTE", u"REMOTE", server.location(db.path()), u"");
    // Set after the server was made, so the server keeps the default password and just the client
    // presents the wrong one. Being declared later, it is also undone before the server goes.
    testsupport::ScopedEnv wrong("ISC_PASSWORD", "Wr0ng-Pa55word");
    std::unique_ptr<Tdm> dm;
    try {
        dm_main::createDataModule(dm);
        FAIL() << "connected with a wrong password";
    } catch (const data::EDatabaseError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("Your user name and password are not defined"), std::string::npos)
            << message;
        EXPECT_EQ(message.find("Wr0ng-Pa55word"), std::string::npos);
    }
    ASSERT_TRUE(dm);
    EXPECT_FALSE(dm->conx.connected());
    // The path is stored before the connection is tried, so it survives the failed login.
    EXPECT_EQ(dm->_remDataFile, server.location(db.path()));
}

TEST_F(DmMainTest, AMissingClientLibraryIsTheConnectionFailure) {
    FirebirdDb db("dmnolib");
    registerDatabase(u"SHOP", u"SHOP", db.location(), u"");
    // The override follows the creation of the database, so that createDataModule is what meets
    // the absent library.
    testsupport::ScopedEnv library("VELLICOR_FBCLIENT", "libvellicor-absent-client.so");
    std::unique_ptr<Tdm> dm;
    try {
        dm_main::createDataModule(dm);
        FAIL() << "connected without the client library";
    } catch (const data::EDatabaseError& e) {
        // The load failure arrives as an ordinary EDatabaseError, and its message names the
        // library that was looked for.
        EXPECT_NE(std::string(e.what()).find("libvellicor-absent-client.so"), std::string::npos)
            << e.what();
    }
    ASSERT_TRUE(dm);
    EXPECT_FALSE(dm->conx.connected());
    EXPECT_EQ(dm->_remDataFile, db.location());
}

TEST_F(DmMainTest, ARegistryValueOfTheWrongTypeStopsBeforeTheConnection) {
    {
        uOrvoReg::TOrvoReg store;
        // ServerPath is read as a string, so an integer stored under that name makes the read
        // throw. That happens before any parameter is filled in, which is why the definition is
        // still intact below.
        store.writeInteger(u"Database\\List\\SHOP", u"ServerPath", 42);
        store.setLastUsedDB(u"SHOP");
    }
    std::unique_ptr<Tdm> dm;
    EXPECT_THROW(dm_main::createDataModule(dm), uOrvoReg::ERegistryException);
    ASSERT_TRUE(dm);
    EXPECT_TRUE(dm->_remDataFile.empty());
    EXPECT_EQ(dm->conx.params(), kDefinition); // untouched
    EXPECT_FALSE(dm->conx.connected());
}

} // namespace

#endif

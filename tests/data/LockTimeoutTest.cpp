#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "testsupport/ShopDb.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h> // engine error codes

namespace {

using testsupport::ShopDb;

// A till holding an uncommitted change on a glyph row the conversion must change: the run
// waits at most the lock timeout, then fails with words an operator can act on, and rolls back.
TEST(LockTimeout, ARowHeldByAnotherProgramFailsTheRunAfterTheTimeoutAndChangesNothing) {
    ShopDb db;
    db.department(1, "Shop");
    db.group(1, "Drinks");
    db.product(testsupport::ProductRow(1, 1, "Cola"));
    db.product(testsupport::ProductRow(2, 2, "Lemonade"));
    db.glyph("7", 1, 0, 9); // a key held twice: pass 1 changes these first
    db.glyph("7", 2, 0, 9);
    db.glyph("101", 1, 1, 1);
    db.glyph("102", 1, 1, 2);
    const auto before = db.snapshot();

    data::Connection till;
    till.setParam(u"Database", db.dm().conx.param(u"Database"));
    data::Transaction held(till);
    data::Query hold(held);
    hold.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 5 where BUTTON = '102'");
    hold.execute();
    ASSERT_EQ(hold.rowsAffected(), 1);

    db.dm().conx.setParam(u"LockTimeout", u"1");
    try {
        db.convert();
        FAIL() << "the conversion went on over a held row";
    } catch (const data::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "A row this program has to change is held by another program (a "
                               "till or another back-office program). Please try again when "
                               "that program is done.");
        // The server's own codes stay: a wait that timed out ends as an update conflict.
        EXPECT_TRUE(e.hasCode(isc_update_conflict)) << e.errorCode();
    }
    EXPECT_FALSE(db.dm().conx.inTransaction());
    held.rollback();
    EXPECT_EQ(db.snapshot(), before);

    // Once the till is done the same run goes through.
    EXPECT_EQ(db.convert().productsRekeyed, 2);
}

TEST(LockTimeout, TheTimeoutAndCodePageSettingsAreCheckedBeforeConnecting) {
    for (const auto& [name, value] :
         std::vector<std::pair<std::u16string, std::u16string>>{{u"LockTimeout", u"0"},
                                                                {u"LockTimeout", u"ten"},
                                                                {u"LockTimeout", u"32768"},
                                                                {u"LockTimeout", u"86400"},
                                                                {u"AnsiCodePage", u"WIN99999"}}) {
        data::Connection conx;
        conx.setParam(u"Database", u"/nonexistent-vellicor/x.fdb");
        conx.setParam(name, value);
        try {
            conx.open();
            FAIL() << "opened with " << std::string(value.begin(), value.end());
        } catch (const data::EDatabaseError& e) {
            EXPECT_EQ(e.errorCode(), 0) << e.what(); // refused here, not by the server
        }
    }
}

// The engine's own limit is the range's end: its longest timeout starts transactions, one second
// more is refused with the range named before the engine sees it.
TEST(LockTimeout, TheLongestTimeoutTheEngineTakesWorksAndOneMoreIsRefusedNamingTheRange) {
    testsupport::FirebirdDb db("locktimeout-range");
    for (const auto* seconds : {u"1", u"32767"}) {
        data::Connection conx;
        conx.setParam(u"Database", db.location());
        conx.setParam(u"LockTimeout", seconds);
        conx.open();
        data::Transaction transaction(conx);
        data::Query query(transaction);
        query.setSQL(u"select count(*) from TBL_PRODUCTS");
        query.open();
        EXPECT_FALSE(query.eof());
        query.close();
        transaction.rollback();
    }
    data::Connection conx;
    conx.setParam(u"Database", db.location());
    conx.setParam(u"LockTimeout", u"32768");
    try {
        conx.open();
        data::Transaction transaction(conx);
        FAIL() << "a timeout the engine refuses was taken";
    } catch (const data::EDatabaseError& e) {
        EXPECT_EQ(e.errorCode(), 0) << e.what();
        EXPECT_NE(std::string(e.what()).find("from 1 to 32767"), std::string::npos) << e.what();
    }
}

} // namespace

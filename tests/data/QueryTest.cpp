/*
 * Checks data::Query against a real Firebird database: how column values become text and integers,
 * how parameters bind, how prepared statements are shared and how a result is walked. Most rows
 * are set up through db, the helper's own access to the file, and then read or changed through
 * conx. Work done on conx has to be committed before db.table can show it, as one Firebird
 * transaction does not see another's uncommitted changes. A Query is made from a Transaction and
 * that from conx, so they are declared in this order and destroyed in reverse.
 */
#include "data/Query.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Transaction.h"
#include "data/UsageError.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"
#include "testsupport/FirebirdDb.h"

#include <gtest/gtest.h>

#include <firebird/Interface.h> // engine error codes

namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

// Each test makes its statements from a transaction it starts once its rows are in place.
class QueryTest : public ::testing::Test {
protected:
    // Setting the parameter does not connect yet; the first Transaction a test starts opens conx.
    QueryTest() : db("query") { conx.setParam(u"Database", db.location()); }

    // Declared before conx so that conx is destroyed, and its attachment closed, while the
    // database still exists.
    FirebirdDb db;
    data::Connection conx;
};

TEST_F(QueryTest, ReadsValuesAsTextAndIntegerByTheRules) {
    // One column per type. Row 1 is all nulls apart from its ID, row 2 holds ordinary values, and
    // row 3 the edges: empty text, negative numbers and false.
    db.exec("create table V (ID integer, T varchar(20), C char(3), I integer, N numeric(18,2),"
            " D date, TS timestamp, TM time, B boolean, BL blob sub_type text, F double precision,"
            " S smallint)");
    db.exec("insert into V values (1, null, null, null, null, null, null, null, null, null, null,"
            " null)");
    // The literal is broken after \x9F because a hex escape takes in all hex digits that follow
    // it, and the letter e would become part of it.
    db.exec("insert into V values (2, '123', 'ab', 42, 12.5, '2024-02-29',"
            " '2024-02-29 13:45:06.5', '07:08:09', true, 'Stra\xC3\x9F"
            "e \xE2\x82\xAC', 2.5,"
            " -7)");
    db.exec("insert into V values (3, '', '\xC3\xA9', -1, -0.5, null, null, null, false, '', -2.5,"
            " 0)");
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"select * from V order by ID");
    q1.open();
    // The full count is known right after open(), with the first row still current.
    ASSERT_EQ(q1.recordCount(), 3);

    // Row 1: every value null.
    for (int i = 1; i < q1.fieldCount(); ++i) {
        EXPECT_TRUE(q1.field(i).isNull()) << i;
        EXPECT_EQ(q1.field(i).asText(), u"") << i;
    }
    // A null reads as 0 in these types, even in the date column, where a real date refuses the
    // conversion (see row 2).
    for (auto name : {u"I", u"N", u"D", u"B", u"F", u"S"})
        EXPECT_EQ(q1.fieldByName(name).asInteger(), 0) << platform::toUtf8(name);
    // A null text is no number.
    EXPECT_THROW(q1.fieldByName(u"T").asInteger(), suite::Error);
    EXPECT_THROW(q1.fieldByName(u"BL").asInteger(), suite::Error);

    q1.next();
    EXPECT_EQ(q1.fieldByName(u"T").asText(), u"123");
    EXPECT_EQ(q1.fieldByName(u"T").asInteger(), 123);
    EXPECT_EQ(q1.fieldByName(u"C").asText(), u"ab "); // a CHAR keeps its blanks
    EXPECT_EQ(q1.fieldByName(u"I").asText(), u"42");
    // The text follows the column's scale, numeric(18,2), and not the literal that was inserted:
    // 12.5 comes back as 12.50.
    EXPECT_EQ(q1.fieldByName(u"N").asText(), u"12.50");
    // Halves round away from zero: 12.5 gives 13, 2.5 gives 3, -0.5 gives -1 and -2.5 gives -3.
    // Rounding to even would give 12, 2, 0 and -2, so these values tell the two rules apart.
    EXPECT_EQ(q1.fieldByName(u"N").asInteger(), 13);
    EXPECT_EQ(q1.fieldByName(u"D").asText(), u"2024-02-29");
    // A fraction of a second is written with four digits, the resolution Firebird stores. The
    // whole second in TM below gets no fraction.
    EXPECT_EQ(q1.fieldByName(u"TS").asText(), u"2024-02-29 13:45:06.5000");
    EXPECT_EQ(q1.fieldByName(u"TM").asText(), u"07:08:09");
    EXPECT_EQ(q1.fieldByName(u"B").asText(), u"True");
    EXPECT_EQ(q1.fieldByName(u"B").asInteger(), 1);
    EXPECT_EQ(q1.fieldByName(u"BL").asText(), u"Stra\u00dfe \u20ac");
    EXPECT_EQ(q1.fieldByName(u"F").asText(), u"2.5");
    EXPECT_EQ(q1.fieldByName(u"F").asInteger(), 3);
    EXPECT_EQ(q1.fieldByName(u"S").asInteger(), -7);
    EXPECT_THROW(q1.fieldByName(u"D").asInteger(), suite::Error);

    q1.next();
    // Empty text and null both read as "" through asText(), so isNull() is what tells them apart.
    EXPECT_FALSE(q1.fieldByName(u"T").isNull());
    EXPECT_EQ(q1.fieldByName(u"T").asText(), u"");
    EXPECT_THROW(q1.fieldByName(u"T").asInteger(), suite::Error); // empty text
    // CHAR(3) is padded by characters, not bytes: the accented letter takes two bytes in UTF-8 but
    // counts as one character, so two blanks follow.
    EXPECT_EQ(q1.fieldByName(u"C").asText(), u"\u00e9  ");
    EXPECT_EQ(q1.fieldByName(u"N").asText(), u"-0.50");
    EXPECT_EQ(q1.fieldByName(u"N").asInteger(), -1);
    EXPECT_EQ(q1.fieldByName(u"F").asInteger(), -3);
    EXPECT_EQ(q1.fieldByName(u"B").asText(), u"False");
}

TEST_F(QueryTest, TextToIntegerAcceptsOnlyASignAndDigits) {
    struct Case {
        const char* text;
        bool valid;
        std::int64_t value;
    };
    // Leading zeros and a plus sign pass, while blanks are not trimmed away. 2147483647 is the
    // largest 32-bit integer; 2147483648 consists of digits alone and still fails, on range. For
    // invalid texts the value is a filler that is not compared.
    const std::vector<Case> cases = {
        {"0", true, 0},           {"123", true, 123},      {"-5", true, -5},
        {"+7", true, 7},          {"0123", true, 123},     {"2147483647", true, 2147483647},
        {"abc", false, 0},        {"12a", false, 0},       {" 12", false, 0},
        {"12 ", false, 0},        {"-", false, 0},         {"1.5", false, 0},
        {"2147483648", false, 0}, {"P01101101", false, 0},
    };
    db.exec("create table W (T varchar(30))");
    for (const auto& c : cases) {
        // Each case in a transaction of its own, rolled back: W holds only its text.
        data::Transaction transaction(conx);
        // Both queries share the transaction, so q1 sees the row q2 inserted although it is never
        // committed.
        data::Query q1(transaction);
        data::Query q2(transaction);
        q2.setSQL(u"insert into W values (:T)");
        q2.paramAsText(0, platform::fromUtf8(c.text));
        q2.execute();
        q1.setSQL(u"select T from W");
        q1.open();
        if (c.valid) {
            EXPECT_EQ(q1.fieldByName(u"t").asInteger(), c.value) << c.text;
        } else {
            // ADD_FAILURE lets the loop go on to the remaining texts, where FAIL would return from
            // the whole test. The message must quote the refused text, blanks included.
            try {
                q1.fieldByName(u"T").asInteger();
                ADD_FAILURE() << "converted '" << c.text << "'";
            } catch (const suite::Error& e) {
                EXPECT_NE(std::string(e.what()).find(std::string("'") + c.text + "'"),
                          std::string::npos)
                    << e.what();
            }
        }
        transaction.rollback();
    }
    // Beyond 32 bits the text is still a 64-bit whole number.
    db.exec("insert into W values ('9999999999')");
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"select T from W");
    q1.open();
    // 9999999999 fits asLargeInt() but not asInteger(), which throws rather than cutting the value
    // down to 32 bits.
    EXPECT_EQ(q1.field(0).asLargeInt(), 9999999999);
    EXPECT_THROW(q1.field(0).asInteger(), suite::Error);
}

TEST_F(QueryTest, MissingFieldNameFailsNamingIt) {
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"select DEPT_ID from TBL_DEPARTMENTS");
    q1.open();
    // There are no rows, yet the columns are known, so the lookups below depend on the statement
    // and not on its data.
    EXPECT_TRUE(q1.eof());
    try {
        q1.fieldByName(u"NO_SUCH_COLUMN");
        FAIL();
    } catch (const suite::Error& e) {
        EXPECT_STREQ(e.what(), "Field 'NO_SUCH_COLUMN' not found");
    }
    // findField() reports an unknown name by a false result where fieldByName() throws. Both
    // ignore case.
    EXPECT_FALSE(q1.findField(u"NO_SUCH_COLUMN"));
    EXPECT_TRUE(q1.findField(u"dept_id"));
    EXPECT_THROW(q1.field(1), data::UsageError);
    q1.close();
    // Closing drops the columns too, so even a name that was valid a moment ago is no longer
    // found.
    EXPECT_THROW(q1.fieldByName(u"DEPT_ID"), suite::Error);
}

TEST_F(QueryTest, ParametersAreSetByPositionInOrderOfAppearance) {
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DESCRIPTION)"
              u" values (:SID, :SKU, :PD, :PD)");
    // A repeated name counts once: SID, SKU and PD take positions 0, 1 and 2, and setting position
    // 2 supplies both POS_DESC and DESCRIPTION.
    ASSERT_EQ(q1.paramCount(), 3);
    EXPECT_EQ(q1.paramName(2), u"PD");
    q1.paramAsInteger(0, 1);
    q1.paramAsInteger(1, 1001);
    q1.paramAsText(2, u"Cola \u00e9\U0001F600");
    q1.execute();
    q1.paramAsInteger(0, 2);
    q1.paramAsNull(1);
    q1.paramAsText(2, std::u16string(40, u'x')); // longer than the first: the slot grows
    q1.execute();
    q1.paramAsInteger(0, 3); // SKU left as it was set last: null
    q1.paramAsText(2, u"y");
    q1.execute();
    EXPECT_THROW(q1.paramAsInteger(3, 0), data::UsageError);
    EXPECT_THROW(q1.paramAsText(-1, u""), data::UsageError);

    // A new text renews the list: unset parameters are null.
    q1.setSQL(u"select count(*) from TBL_PRODUCTS where SKU = :SKU or :SKU is null");
    // With SKU null the second condition holds for each row, giving 3. Once 1001 is set, just the
    // first row matches, as the other two have a null SKU. The second open() reruns the statement
    // without a close() in between.
    q1.open();
    EXPECT_EQ(q1.field(0).asInteger(), 3);
    q1.paramAsInteger(0, 1001);
    q1.open();
    EXPECT_EQ(q1.field(0).asInteger(), 1);

    // Without this commit db.table below would find no rows.
    transaction.commit();
    EXPECT_EQ(db.table("TBL_PRODUCTS", "SID", "SID, SKU, POS_DESC, DESCRIPTION"),
              (Rows{{"1", "1001", "Cola \xC3\xA9\xF0\x9F\x98\x80", "Cola \xC3\xA9\xF0\x9F\x98\x80"},
                    {"2", testsupport::kNull, std::string(40, 'x'), std::string(40, 'x')},
                    {"3", testsupport::kNull, "y", "y"}}));
}

TEST_F(QueryTest, TooLongATextFailsWithTheServerMessage) {
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"insert into TBL_PRODUCTS (SID, POS_DESC) values (1, :PD)");
    // POS_DESC holds 40 characters, as the 40 x's in the test above show, so 41 is one too many.
    // Setting the value succeeds; the server refuses it on execute.
    q1.paramAsText(0, std::u16string(41, u'x'));
    try {
        q1.execute();
        FAIL();
    } catch (const data::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("truncation"), std::string::npos) << e.what();
        EXPECT_EQ(e.sqlState(), "22001");
    }
}

TEST_F(QueryTest, ARefusedParameterValueKeepsTheValueSetBefore) {
    // A value too long for any parameter slot is refused when set; the statement must still
    // run with the value it had, not with the refused one.
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"insert into TBL_PRODUCTS (SID, POS_DESC, DESCRIPTION) values (:SID, :PD, :D)");
    q1.paramAsInteger(0, 1);
    q1.paramAsText(1, u"kept");
    q1.paramAsBytes(2, "kept too");
    // 40000 bytes exceed the longest VARCHAR Firebird has, 32765 bytes, so the setter itself
    // throws. A text that is merely too long for its column gets as far as the server.
    EXPECT_THROW(q1.paramAsText(1, std::u16string(40000, u'x')), suite::Error);
    EXPECT_THROW(q1.paramAsBytes(2, std::string(40000, 'y')), suite::Error);
    q1.execute();
    transaction.commit();
    EXPECT_EQ(db.table("TBL_PRODUCTS", "SID", "SID, POS_DESC, DESCRIPTION"),
              (Rows{{"1", "kept", "kept too"}}));
}

TEST_F(QueryTest, RowsAffected) {
    db.exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('1', 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('1', 2);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('2', 3)");
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where BUTTON = :BTN");
    q1.paramAsText(0, u"1");
    q1.execute();
    // The count belongs to the latest execute: two rows have button '1', and the rerun with "none"
    // brings it back to 0 instead of adding to it.
    EXPECT_EQ(q1.rowsAffected(), 2);
    q1.paramAsText(0, u"none");
    q1.execute();
    EXPECT_EQ(q1.rowsAffected(), 0);
    q1.setSQL(u"delete from TBL_PRODUCT_GLYPHS");
    q1.execute();
    EXPECT_EQ(q1.rowsAffected(), 3);
    EXPECT_FALSE(q1.active()); // an executed statement leaves no result
}

TEST_F(QueryTest, AStatementTextIsPreparedOnceHoweverOftenItIsAssigned) {
    const std::u16string s1 = u"select count(*) from TBL_PRODUCT_GLYPHS where BUTTON = :BTN";
    const std::u16string s2 = u"update TBL_PRODUCT_GLYPHS set TILL_ID = 0 where BUTTON = :BTN";
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    data::Query q2(transaction);
    // Prepares are compared as a difference, so earlier ones on this connection do not matter.
    const auto before = conx.prepareCount();
    for (int i = 0; i < 5; ++i) {
        q1.close();
        q1.setSQL(s1);
        q1.paramAsText(0, u"x");
        q1.open();
        q2.setSQL(s2); // the same text on another query shares the statement
        // The same parameter is bound as an integer here and as text by q1 below. Neither the
        // change of type nor the change of query costs another prepare: 15 assignments in five
        // rounds end in 2 prepares.
        q2.paramAsInteger(0, i);
        q2.execute();
        q1.setSQL(s2);
        q1.paramAsText(0, u"y");
        q1.execute();
    }
    EXPECT_EQ(conx.prepareCount(), before + 2);
    // The cache belongs to the attachment: after a reconnect the text is prepared again.
    conx.close();
    // Starting a transaction reopens the closed connection, this time with an empty statement
    // cache.
    data::Transaction reconnected(conx);
    data::Query again(reconnected);
    again.setSQL(s1);
    again.open();
    EXPECT_EQ(conx.prepareCount(), before + 3);
}

TEST_F(QueryTest, AFailedStatementLeavesTheTransactionUsableForARollback) {
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    data::Query q2(transaction);
    q1.setSQL(u"insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (:ID, :D)");
    q1.paramAsInteger(0, 1);
    q1.paramAsText(1, u"Shop");
    q1.execute();
    try {
        // Parameters keep their values between runs, so this repeats the insert of key 1.
        q1.execute(); // the same key again
        FAIL();
    } catch (const data::EDatabaseError& e) {
        // Callers can tell a duplicate key by its engine code or by the SQLSTATE for integrity
        // violations, and the message names the constraint.
        EXPECT_EQ(e.errorCode(), isc_unique_key_violation);
        EXPECT_EQ(e.sqlState(), "23000");
        EXPECT_NE(std::string(e.what()).find("PK_DEPARTMENTS"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(conx.inTransaction());
    // Still usable: read in it, then roll everything back.
    q2.setSQL(u"select count(*) from TBL_DEPARTMENTS");
    q2.open();
    // Just the failing statement was undone: the first insert is still visible inside the
    // transaction.
    EXPECT_EQ(q2.field(0).asInteger(), 1);
    // A statement the server refuses to prepare leaves it usable too.
    q2.setSQL(u"select NO_SUCH from TBL_DEPARTMENTS");
    // An unknown column shows up here and not in setSQL(), which takes the text without complaint.
    EXPECT_THROW(q2.open(), data::EDatabaseError);
    EXPECT_TRUE(transaction.active());
    transaction.rollback();
    // The rollback also removes the first insert, which had succeeded.
    EXPECT_EQ(db.table("TBL_DEPARTMENTS", "DEPT_ID"), Rows{});
}

// A result read whole stays readable once its transaction has ended (its BLOB values aside:
// ResultReadingTest).
TEST_F(QueryTest, AResultReadWholeStaysReadableAfterItsTransactionEnded) {
    db.exec("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (7, 'Shop');"
            "insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (8, 'Bar')");
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"select DEPT_ID, DESCRIPTION from TBL_DEPARTMENTS order by DEPT_ID");
    q1.open();
    // The commit comes while q1 is still open; the count, the fields and moving both ways must
    // then work from the rows already fetched.
    transaction.commit();
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(q1.recordCount(), 2);
    EXPECT_EQ(q1.field(0).asInteger(), 7);
    q1.next();
    EXPECT_EQ(q1.field(1).asText(), u"Bar");
    q1.first();
    EXPECT_EQ(q1.field(1).asText(), u"Shop");
}

TEST_F(QueryTest, IntegerBoundToATextColumnMatchesItsDecimalText) {
    // Five spellings close to 123, told apart by their TILL_ID.
    db.exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('123', 1);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('123 ', 2);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('0123', 3);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values (' 123', 4);"
            "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values ('1234', 5)");
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    data::Query q2(transaction);
    q1.setSQL(u"select TILL_ID from TBL_PRODUCT_GLYPHS where BUTTON = :BTN order by TILL_ID");
    q1.paramAsInteger(0, 123);
    q1.open();
    std::vector<int> tills;
    for (q1.first(); !q1.eof(); q1.next())
        tills.push_back(q1.fieldByName(u"TILL_ID").asInteger());
    // '123 ' matches because SQL comparison ignores trailing blanks. '0123' and ' 123' would match
    // as numbers, so their absence shows that the integer is compared as the text "123".
    EXPECT_EQ(tills, (std::vector<int>{1, 2}));

    q2.setSQL(u"update TBL_PRODUCT_GLYPHS set BUTTON = :NEW where BUTTON = :BTN");
    // Positions follow the statement text: NEW comes first and is 0, BTN is 1. The integer 1234
    // then finds the one row with that text.
    q2.paramAsText(0, u"P01101101");
    q2.paramAsInteger(1, 1234);
    q2.execute();
    EXPECT_EQ(q2.rowsAffected(), 1);
}

TEST_F(QueryTest, NavigationAndRecordCount) {
    db.exec("insert into TBL_DEPARTMENTS (DEPT_ID) values (1);"
            "insert into TBL_DEPARTMENTS (DEPT_ID) values (2);"
            "insert into TBL_DEPARTMENTS (DEPT_ID) values (3)");
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"select DEPT_ID from TBL_DEPARTMENTS order by DEPT_ID");
    // Before open() the count is 0 rather than an error.
    EXPECT_EQ(q1.recordCount(), 0);
    q1.open();
    EXPECT_TRUE(q1.active());
    EXPECT_FALSE(q1.eof());
    const data::Field id = q1.fieldByName(u"DEPT_ID"); // follows the current row
    EXPECT_EQ(id.asInteger(), 1);
    // Moving the cursor changes what id reads, with no new lookup of the field.
    q1.last();
    EXPECT_EQ(id.asInteger(), 3);
    EXPECT_EQ(q1.recordCount(), 3);
    q1.first();
    EXPECT_FALSE(q1.eof());
    std::vector<int> seen;
    while (!q1.eof()) {
        seen.push_back(id.asInteger());
        q1.next();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(id.asInteger(), 3); // past the end the last row stays current

    // An empty result.
    q1.setSQL(u"select DEPT_ID from TBL_DEPARTMENTS where DEPT_ID > 10");
    q1.open();
    EXPECT_TRUE(q1.eof());
    EXPECT_EQ(q1.recordCount(), 0);
    // On an empty result both moves are allowed and leave the query at its end.
    q1.last();
    q1.first();
    EXPECT_TRUE(q1.eof());
    // With no current row a field still exists and reads as null. That differs from a closed
    // query, where the lookup itself throws.
    EXPECT_TRUE(q1.fieldByName(u"DEPT_ID").isNull());

    q1.close();
    EXPECT_FALSE(q1.active());
    EXPECT_EQ(q1.recordCount(), 0);
    // Moving needs an open result; recordCount(), by contrast, just gives 0 on a closed query.
    EXPECT_THROW(q1.next(), data::UsageError);
}

TEST_F(QueryTest, OpenNeedsAResultAndTextToRun) {
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    q1.setSQL(u"delete from TBL_DEPARTMENTS");
    // A delete yields no rows to open. This counts as misuse by the caller, a UsageError, and
    // execute() is the call for such statements.
    EXPECT_THROW(q1.open(), data::UsageError);
    data::Query empty(transaction);
    // This query was never given a text, so there is nothing to run.
    EXPECT_THROW(empty.execute(), data::UsageError);
}

TEST_F(QueryTest, AFailedNumericCastFailsTheOpen) {
    db.exec("insert into TBL_BARCODES (BAR_ID, BARCODE) values (1, '5012345678900');"
            "insert into TBL_BARCODES (BAR_ID, BARCODE) values (2, 'ABC')");
    data::Transaction transaction(conx);
    data::Query q1(transaction);
    // Sorting needs the cast of each row before the first can be delivered, so 'ABC' fails open()
    // itself and not a later next().
    q1.setSQL(u"select BAR_ID from TBL_BARCODES order by cast(BARCODE as Numeric(18,2))");
    EXPECT_THROW(q1.open(), data::EDatabaseError);
    // A failed open() leaves the query closed, with no partial result to read.
    EXPECT_FALSE(q1.active());
}

} // namespace

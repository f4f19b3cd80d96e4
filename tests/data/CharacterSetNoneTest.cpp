#include "data/Connection.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "engine/ConversionRun.h"
#include "platform/TextConv.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ShopDb.h"

#include <gtest/gtest.h>

// Older suite databases keep their texts in character set NONE: the bytes of the shop's ANSI
// code page, which the server hands over unconverted. They must read as that code page's
// characters and go back as the same bytes.
namespace {

using testsupport::FirebirdDb;
using testsupport::Rows;

// Bytes of the default code page (WIN1252), inserted as they are.
std::string bytes(const std::string& raw) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex = "x'";
    for (unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex + "'";
}

// A shop whose texts are not plain ASCII: two keys that differ only in their accent, each on
// two tills (pass 1 keeps one row of each), and descriptions equal but for letter case or
// accent (pass 3 gives a key to the first of equal ones only).
void fillShop(FirebirdDb& db) {
    db.exec("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (1, " + bytes("Caf\xE9") +
            ")");
    db.exec("insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) values (1, " +
            bytes("Boissons \xE0 emporter") + ", 'G')");
    const std::pair<int, std::string> products[] = {
        {1, "caf\xE9"}, {2, "CAF\xC8"}, {3, "CAF\xC9"}, {4, "Cr\xE8me"}, {5, "Cr\xE9me"}};
    for (const auto& [sid, description] : products)
        db.exec("insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DESCRIPTION, IS_ACTIVE, "
                "RESALE_ITEM, DEPT_ID) values (" +
                std::to_string(sid) + ", " + std::to_string(sid) + ", " + bytes(description) +
                ", 'Product', 'Y', 'Y', 1)");
    for (int sid = 1; sid <= 3; ++sid)
        db.exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) values ('" +
                std::to_string(100 + sid) + "', 1, 1, " + std::to_string(sid) + ")");
    for (const auto& [key, sid] : {std::pair{"K\xE9", 4}, std::pair{"K\xE8", 5}})
        for (int till = 1; till <= 2; ++till)
            db.exec(
                "insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) values (" +
                bytes(key) + ", " + std::to_string(till) + ", 0, " + std::to_string(sid) + ")");
}

struct Outcome {
    engine::ConversionSummary summary;
    testsupport::RecordingObserver observer;
    Rows glyphs;
};

Outcome convert(FirebirdDb& db) {
    Outcome outcome;
    db.disconnect();
    dm_main::Tdm dm;
    dm.conx.setParam(u"Database", db.location());
    {
        data::Transaction transaction(dm.conx);
        outcome.summary =
            engine::convertAndReport(transaction, outcome.observer, engine::RunMode::Convert,
                                     [](const engine::DuplicateRow&) {})
                .summary;
    }
    dm.conx.close();
    // Keys as text and the code of their second byte, which tells the accents apart.
    outcome.glyphs = db.rows("select BUTTON, ascii_val(substring(BUTTON from 2 for 1)), TILL_ID,"
                             " SID from TBL_PRODUCT_GLYPHS order by SID, TILL_ID");
    return outcome;
}

TEST(CharacterSetNone, ConvertsAsTheSameShopInItsCodePageDoes) {
    FirebirdDb none("none", FirebirdDb::Schema::Pos, "NONE");
    fillShop(none);
    ASSERT_EQ(none.rows("select distinct RDB$CHARACTER_SET_NAME from RDB$DATABASE"),
              (Rows{{"NONE                           "}}));
    FirebirdDb win1252("win1252", FirebirdDb::Schema::Pos, "WIN1252");
    fillShop(win1252);

    const Outcome fromNone = convert(none);
    const Outcome fromWin1252 = convert(win1252);

    // One row kept of each of the two keys, both as they were.
    EXPECT_EQ(fromNone.summary.duplicateKeysKept, 2);
    EXPECT_EQ(fromNone.summary.duplicateRowsDeleted, 2);
    // "CAFÉ" repeats "café"; "CAFÈ" and the two creams are descriptions of their own.
    EXPECT_EQ(fromNone.summary.productsRekeyed, 2);
    EXPECT_EQ(fromNone.summary.productsRepeatedDescription, 1);
    EXPECT_EQ(fromNone.glyphs, (Rows{{"P01101101", "48", "0", "1"},
                                     {"P01101102", "48", "0", "2"},
                                     {"103", "48", "1", "3"},
                                     {"K\xC3\xA9", "233", "0", "4"},
                                     {"K\xC3\xA8", "232", "0", "5"}}));
    EXPECT_EQ(fromNone.observer.products,
              (std::vector<std::string>{"Converting Product 1/3 (caf\xC3\xA9)",
                                        "Converting Product 2/3 (CAF\xC3\x88)",
                                        "Converting Product 3/3 (CAF\xC3\x89)"}));
    EXPECT_EQ(fromNone.observer.groups,
              (std::vector<std::string>{"Converting Group 1/1 (Boissons \xC3\xA0 emporter)"}));

    // The same as the shop whose database knows its character set.
    EXPECT_EQ(fromNone.glyphs, fromWin1252.glyphs);
    EXPECT_EQ(fromNone.observer.products, fromWin1252.observer.products);
    EXPECT_EQ(fromNone.observer.groups, fromWin1252.observer.groups);
}

TEST(CharacterSetNone, ATextReadAndWrittenBackIsTheSameBytes) {
    FirebirdDb db("roundtrip", FirebirdDb::Schema::Pos, "NONE");
    // A WIN1252 letter, the euro sign, and 0x81 and 0x8D, which WIN1252 leaves undefined.
    const std::string stored = "K\xE9\x80\x81\x8D";
    db.exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values (" + bytes(stored) + ", 1)");
    data::Connection& conx = db.connection();
    data::Transaction transaction(conx);
    data::Query read(transaction);
    read.setSQL(u"select BUTTON from TBL_PRODUCT_GLYPHS");
    read.open();
    const std::u16string key = read.field(0).asText();
    EXPECT_EQ(key.substr(0, 3), u"K\u00e9\u20ac"); // decoded for display and comparison
    EXPECT_EQ(read.field(0).asBytes(), stored);
    EXPECT_EQ(platform::toUtf8(key).find("\xEF\xBF\xBD"), std::string::npos); // no U+FFFD

    // Found by itself as a parameter, and written into another row unchanged.
    data::Query write(transaction);
    write.setSQL(u"update TBL_PRODUCT_GLYPHS set TILL_ID = 2 where BUTTON = :BTN");
    write.paramAsText(0, key);
    write.execute();
    EXPECT_EQ(write.rowsAffected(), 1);
    write.setSQL(u"insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID) values (:BTN, 3)");
    write.paramAsText(0, key);
    write.execute();
    transaction.commit();
    EXPECT_EQ(db.rows("select TILL_ID, octet_length(BUTTON) from TBL_PRODUCT_GLYPHS where"
                      " BUTTON = " +
                      bytes(stored) + " order by TILL_ID"),
              (Rows{{"2", "5"}, {"3", "5"}}));
}

// Bytes WIN1252 does not assign (0x81, 0x8D) make descriptions differ as much as letters do: the
// run gives each its own key, and what it takes as a repeat is what the report lists.
TEST(CharacterSetNone, DescriptionsThatDifferOnlyInAnUnassignedByteAreTwoDescriptions) {
    FirebirdDb db("unassigned", FirebirdDb::Schema::Pos, "NONE");
    db.exec("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (1, 'Shop')");
    db.exec("insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) values (1, "
            "'Drinks', 'G')");
    const std::pair<int, std::string> products[] = {
        {1, "Cola\x81"}, {2, "Cola\x8D"}, {3, "Cola"}, {4, "Cola\x81"}};
    for (const auto& [sid, description] : products) {
        db.exec("insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DESCRIPTION, IS_ACTIVE, "
                "RESALE_ITEM, DEPT_ID) values (" +
                std::to_string(sid) + ", " + std::to_string(sid) + ", " + bytes(description) +
                ", 'Product', 'Y', 'Y', 1)");
        db.exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) values ('" +
                std::to_string(100 + sid) + "', 1, 1, " + std::to_string(sid) + ")");
    }
    db.disconnect();

    dm_main::Tdm dm;
    dm.conx.setParam(u"Database", db.location());
    testsupport::RecordingObserver observer;
    std::vector<int32_t> reported;
    engine::ConversionSummary summary;
    {
        data::Transaction transaction(dm.conx);
        summary = engine::convertAndReport(
                      transaction, observer, engine::RunMode::Convert,
                      [&reported](const engine::DuplicateRow& row) { reported.push_back(row.sku); })
                      .summary;
    }
    dm.conx.close();

    EXPECT_EQ(summary.productsRekeyed, 3);
    EXPECT_EQ(summary.productsRepeatedDescription, 1);
    EXPECT_EQ(db.rows("select SID from TBL_PRODUCT_GLYPHS where BUTTON not starting with 'P01'"),
              (Rows{{"4"}}));
    EXPECT_EQ(reported, (std::vector<int32_t>{1, 4}));
}

} // namespace

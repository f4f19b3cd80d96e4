/*
 * Generates shop databases and queries them back to check that they hold the data the tests of a
 * conversion rely on. The sample goes through create, fill and finish on one connection, and is
 * then read over a second one. The large store is filled twice from the same options, seed
 * included, to show that the result can be repeated.
 */
#include "ShopGen.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "loading/Loading.h"
#include "platform/TextConv.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ServerDatabase.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Rows;

TEST(ShopGen, SampleHasTheCasesTheConversionMeets) {
    data::Connection conx;
    const testsupport::FreshDatabase db("sample");
    shopgen::createShopDatabase(conx, db.location());
    loading::inOwnTransaction(conx, [](data::Transaction& transaction) {
        // Loaded without synchronous writes...
        data::Query fw(transaction);
        fw.setSQL(u"select MON$FORCED_WRITES from MON$DATABASE");
        fw.open();
        EXPECT_EQ(fw.field(0).asInteger(), 0);
    });
    const shopgen::Counts counts = shopgen::fillSample(conx);
    shopgen::finishShopDatabase(conx);
    EXPECT_FALSE(conx.connected());
    EXPECT_EQ(counts.groups, 7);
    EXPECT_GT(counts.glyphs, 40);

    // Finishing left the first connection closed, so the checks open the database anew through its
    // location.
    data::Connection read;
    read.setParam(u"Database", db.location());
    // Gives the first column of the first row, not a number of rows, so it suits queries that
    // return one row such as count(*). Each call runs in its own transaction.
    auto rows = [&](const std::string& sql) {
        return loading::inOwnTransaction(read, [&sql](data::Transaction& transaction) {
            data::Query q(transaction);
            q.setSQL(platform::fromUtf8(sql));
            q.open();
            return q.field(0).asLargeInt();
        });
    };
    // ...and handed over with them, as a shop's database has them.
    EXPECT_EQ(rows("select MON$FORCED_WRITES from MON$DATABASE"), 1);
    // Keys held by several rows, also twice by one till.
    EXPECT_GT(rows("select count(*) from (select BUTTON from TBL_PRODUCT_GLYPHS where BUTTON <> ''"
                   " group by BUTTON having count(*) > 1)"),
              5);
    // "group by 1, 2" names select-list positions, so a key held twice by the same till forms one
    // group. Exactly one such pair is expected.
    EXPECT_EQ(rows("select count(*) from (select BUTTON, TILL_ID from TBL_PRODUCT_GLYPHS"
                   " where BUTTON <> '' group by 1, 2 having count(*) > 1)"),
              1);
    // Descriptions equal but for letter case, and exactly equal.
    EXPECT_GT(rows("select count(*) from TBL_PRODUCTS p1 join TBL_PRODUCTS p2 on p1.SID < p2.SID"
                   " and upper(p1.POS_DESC) = upper(p2.POS_DESC) and p1.POS_DESC <> p2.POS_DESC"),
              1);
    // p1.SID < p2.SID keeps a row from matching itself and counts each pair once: three equal
    // descriptions give three pairs.
    EXPECT_GT(rows("select count(*) from TBL_PRODUCTS p1 join TBL_PRODUCTS p2 on p1.SID < p2.SID"
                   " and p1.POS_DESC = p2.POS_DESC"),
              1);
    EXPECT_GT(rows("select count(*) from TBL_PRODUCTS where IS_ACTIVE <> 'Y'"), 0);
    EXPECT_GT(rows("select count(*) from TBL_PRODUCTS where RESALE_ITEM <> 'Y'"), 0);
    EXPECT_GT(rows("select count(*) from TBL_PRODUCTS where STANDARD_BAR is null"), 0);
    // A null STANDARD_BAR would also find no barcode row, so it is excluded here and counted by
    // the check before.
    EXPECT_GT(rows("select count(*) from TBL_PRODUCTS p where p.STANDARD_BAR is not null and not"
                   " exists (select 1 from TBL_BARCODES b where b.BAR_ID = p.STANDARD_BAR)"),
              0);
    EXPECT_EQ(rows("select count(*) from TBL_PRODUCT_GROUPS where GLYPH starting with 'P01'"), 1);
    // Every key the conversion reads as a whole number is one: those of active products in
    // groups not yet converted.
    data::Transaction transaction(read);
    data::Query keys(transaction);
    keys.setSQL(u"select g.BUTTON from TBL_PRODUCT_GLYPHS g join TBL_PRODUCTS p on p.SID = g.SID"
                u" and p.IS_ACTIVE = 'Y' join TBL_PRODUCT_GROUPS r on r.PRODUCT_GROUP ="
                u" g.PRODUCT_GROUP where r.GLYPH not starting with 'P01'");
    keys.open();
    // Keeps the loop below from passing on an empty or nearly empty result.
    EXPECT_GT(keys.recordCount(), 10);
    for (keys.first(); !keys.eof(); keys.next())
        EXPECT_NO_THROW(keys.field(0).asInteger()) << platform::toUtf8(keys.field(0).asText());
}

TEST(ShopGen, LargeStoreFollowsItsParametersAndSeed) {
    testsupport::FirebirdDb db("shopgen");
    shopgen::Options options;
    options.groups = 7;
    options.products = 500;
    options.tills = 2;
    options.collideShare = 0.2;
    options.seed = 42;
    // One glyph per product and till: 500 products on 2 tills give 1000.
    const shopgen::Counts counts = shopgen::fillLarge(db.connection(), options);
    EXPECT_EQ(counts.groups, 7);
    EXPECT_EQ(counts.products, 500);
    EXPECT_EQ(counts.glyphs, 1000);
    EXPECT_EQ(db.rows("select count(*) from TBL_PRODUCT_GLYPHS"), (Rows{{"1000"}}));
    // Upper-casing makes descriptions that differ in case count as one. With a share of 0.2, about
    // 500 * 0.8 = 400 remain, and the bounds leave room for chance.
    const int distinct =
        std::stoi(db.rows("select count(distinct upper(POS_DESC)) from TBL_PRODUCTS").at(0).at(0));
    EXPECT_LT(distinct, 470); // about a fifth repeat an earlier description
    EXPECT_GT(distinct, 340);

    // Ordered by the key, so that the two stores can be compared row by row.
    const Rows first = db.rows("select SID, POS_DESC, STANDARD_BAR from TBL_PRODUCTS order by SID");
    testsupport::FirebirdDb again("shopgen2");
    shopgen::fillLarge(again.connection(), options);
    EXPECT_EQ(again.rows("select SID, POS_DESC, STANDARD_BAR from TBL_PRODUCTS order by SID"),
              first);
}

} // namespace

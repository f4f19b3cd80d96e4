/*
 * Runs the conversion of button keys against a small shop database that each database case builds
 * for itself, then compares tables, summary and observer calls with worked values. A typical case
 * fills the tables, calls convert and reads rows back; a failing or stopped run is held against a
 * snapshot taken beforehand. The cases follow the run's order: repeated keys, groups, products.
 * Later ones call convertAndReport with their own transaction to see when it commits, rolls back
 * and reports. A requested interrupt is state of the whole process, so a case that asks for one
 * has to clear it before the next run.
 */
#include "testsupport/LateStop.h"
#include "testsupport/ShopDb.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "engine/ConversionRun.h"
#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "platform/InterruptHandling.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <unistd.h>

using testsupport::ProductRow;
using testsupport::RecordingObserver;
using testsupport::Rows;
using testsupport::ShopDb;

namespace {

// The ground of several cases below: one product (Cola) whose item key 11 is repeated on tills
// 4 and 5 of its group, so that every pass has work.
void colaWithARepeatedKey(ShopDb& db) {
    db.group(1, "Drinks");
    db.product(ProductRow(1, 1, "Cola"));
    // The arguments are key, till, group and product sid. The two rows differ in the till alone,
    // so pass 1 keeps the one on till 4, sets its till to 0 and deletes the other.
    db.glyph("11", 4, 1, 1);
    db.glyph("11", 5, 1, 1);
}

// The same with a second Cola in a department, so that the report has a pair of rows.
void colaTwinsWithARepeatedKey(ShopDb& db) {
    db.department(1, "Grocery");
    colaWithARepeatedKey(db);
    // This twin gets no button, so it has no key to convert and shows up in the duplicate report
    // alone.
    db.product(ProductRow(2, 2, "Cola"));
}

// A counter is a row number followed by a two-digit column from 01 to 05. After column 5 the row
// goes up by one and the column returns to 1, so 105 is followed by 201 and not by 106.
TEST(Counters, StepInRowsOfFiveColumns) {
    // The pairs cover a step within a row, the change of row, and the places where the counter
    // grows a digit: 905 to 1001 and 9905 to 10001.
    const std::vector<std::pair<int, int>> steps = {
        {101, 102}, {104, 105}, {105, 201}, {205, 301}, {905, 1001}, {1005, 1101}, {9905, 10001}};
    for (const auto& [from, to] : steps)
        EXPECT_EQ(engine::nextCounter(from), to) << from;
    // The k-th value is row * 100 + column.
    int n = engine::kFirstCounter;
    // Both k and n advance in the loop header, so n is the k-th counter throughout the body. For k
    // = 6 the formula gives 100 * (5 / 5 + 1) + (5 % 5 + 1) = 201, and for k = 60 it gives 1205.
    for (int k = 1; k <= 60; ++k, n = engine::nextCounter(n))
        EXPECT_EQ(n, 100 * ((k - 1) / 5 + 1) + ((k - 1) % 5 + 1)) << k;
}

// The group number and the item key use the counter differently from row 10 on: the number keeps
// its last three digits (1001 becomes 1, 1101 becomes 101), while the key carries the counter in
// full.
TEST(Counters, GroupNumbersAndKeys) {
    struct Case {
        int counter, groupNo;
        const char16_t* firstKey;
    };
    // A key is P01, the group's counter and the product's counter in a row. Counters 101 and 1101
    // share the group number 101, yet their keys P01101101 and P011101101 differ.
    const Case cases[] = {{101, 101, u"P01101101"},  {102, 102, u"P01102101"},
                          {105, 105, u"P01105101"},  {201, 201, u"P01201101"},
                          {905, 905, u"P01905101"},  {1001, 1, u"P011001101"},
                          {1101, 101, u"P011101101"}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine::groupNumberFor(c.counter), c.groupNo) << c.counter;
        EXPECT_EQ(engine::itemKeyFor(c.counter, 101), c.firstKey) << c.counter;
    }
    // The prefix alone decides, with nothing required after it. It must stand at the very start
    // and with a capital P, so a leading blank or a small p makes a key unconverted.
    EXPECT_TRUE(engine::isConvertedKey(u"P01"));
    EXPECT_FALSE(engine::isConvertedKey(u"p01101101"));
    EXPECT_FALSE(engine::isConvertedKey(u""));
    EXPECT_FALSE(engine::isConvertedKey(u" P01"));
}

// Pass 1 ---------------------------------------------------------------------------------------

TEST(RepeatedKeys, KeepTheLowestTillWithTillZeroAndDeleteTheRest) {
    // There are no groups or products here, so passes 2 and 3 have nothing to change and the
    // result is the work of pass 1 alone.
    ShopDb db;
    db.glyph("500", 7, 0, 1);
    db.glyph("500", 2, 0, 2);
    db.glyph("500", 5, 0, 3);
    db.glyph("600", 3, 0, 4);
    // Empty and null keys are no keys to this pass: two rows sharing one stay as they are, tills
    // included.
    db.glyph("", 4, 0, 5);
    db.glyph("", 6, 0, 6);
    db.glyph("null", 8, 0, 7);
    db.glyph("null", 9, 0, 8);
    const auto summary = db.convert();
    // Key 500 has three rows: the one on till 2 stays and two go. Key 600 stands once, so it
    // counts neither as kept nor as deleted and keeps till 3.
    EXPECT_EQ(summary.duplicateRowsDeleted, 2);
    EXPECT_EQ(summary.duplicateKeysKept, 1);
    const Rows expected = {{"<null>", "8", "7"}, {"<null>", "9", "8"}, {"", "4", "5"},
                           {"", "6", "6"},       {"500", "0", "2"},    {"600", "3", "4"}};
    EXPECT_EQ(db.rows("select BUTTON, TILL_ID, SID from TBL_PRODUCT_GLYPHS "
                      "order by BUTTON nulls first, TILL_ID"),
              expected);
}

// The lowest till does not single out one row when two rows share it. Pass 1 still has to leave
// exactly one of them, even where that till is already 0, as with key 800.
TEST(RepeatedKeys, RowsSharingTheLowestTillLeaveExactlyOne) {
    ShopDb db;
    db.glyph("700", 4, 0, 1);
    db.glyph("700", 4, 0, 2);
    db.glyph("700", 9, 0, 3);
    db.glyph("800", 0, 0, 4);
    db.glyph("800", 0, 0, 5);
    db.convert();
    // The query leaves the SID out, because which of the equal rows survives is not laid down.
    const Rows rows = db.rows("select BUTTON, TILL_ID from TBL_PRODUCT_GLYPHS order by BUTTON");
    EXPECT_EQ(rows, (Rows{{"700", "0"}, {"800", "0"}}));
}

// A till becomes 0 only for a key that was repeated. A run that set it for single keys too would
// change tills 3 and 5 here and show in the snapshot.
TEST(RepeatedKeys, NoRepeatedKeysChangesNothing) {
    ShopDb db;
    db.glyph("100", 3, 0, 1);
    db.glyph("101", 3, 0, 2);
    db.glyph("102", 5, 0, 3);
    const Rows before = db.snapshot();
    const auto summary = db.convert();
    EXPECT_EQ(summary.duplicateRowsDeleted, 0);
    EXPECT_EQ(db.snapshot(), before);
}

// Pass 2 ---------------------------------------------------------------------------------------

TEST(Groups, WorkedExampleOfFiftyOneGroups) {
    // Fifty-one groups are just enough to fill ten rows of five and start the eleventh, where the
    // group number repeats for the first time.
    ShopDb db;
    for (int g = 1; g <= 51; ++g) {
        db.group(g, "Group " + std::to_string(g));
        for (int p = 0; p < 2; ++p) {
            // The sid g * 10 + p is unique because p stays below 2, and it serves as the SKU too.
            // Without barcodes the SKU decides the order, so the first product of a group gets
            // position 101 and the second 102.
            const int sid = g * 10 + p;
            db.product(ProductRow(sid, sid, "Item " + std::to_string(sid)));
            db.glyph(std::to_string(1000 + sid), 1, g, sid);
        }
    }
    const auto summary = db.convert();
    EXPECT_EQ(summary.groupsConverted, 51);
    EXPECT_EQ(summary.productsRekeyed, 102);
    struct Expect {
        int k, groupNo;
        std::string first, second;
    };
    // Group 46 has counter 1001 and so number 1; group 51 has counter 1101 and so number 101, the
    // same as group 1. Their item keys stay apart because they hold the whole counter.
    const Expect cases[] = {
        {1, 101, "P01101101", "P01101102"},   {2, 102, "P01102101", "P01102102"},
        {5, 105, "P01105101", "P01105102"},   {6, 201, "P01201101", "P01201102"},
        {45, 905, "P01905101", "P01905102"},  {46, 1, "P011001101", "P011001102"},
        {51, 101, "P011101101", "P011101102"}};
    for (const auto& c : cases) {
        const auto k = std::to_string(c.k);
        EXPECT_EQ(db.rows("select PRODUCT_GROUP_NO, BCOL, FCOL from TBL_PRODUCT_GROUPS "
                          "where PRODUCT_GROUP = " +
                          k),
                  (Rows{{std::to_string(c.groupNo), "16777215", "8388608"}}))
            << "group " << k;
        EXPECT_EQ(
            db.rows("select BUTTON, BCOL, FCOL, TILL_ID from TBL_PRODUCT_GLYPHS "
                    "where PRODUCT_GROUP = " +
                    k + " order by SID"),
            (Rows{{c.first, "16777215", "8388608", "0"}, {c.second, "16777215", "8388608", "0"}}))
            << "group " << k;
    }
}

// The third argument of group is what marks a group as converted, by the same prefix rule as for
// item keys: P01000101 counts and p01000102, with its small p, does not.
TEST(Groups, ConvertedGroupIsCountedButKeepsEverything) {
    ShopDb db;
    db.group(1, "Drinks");
    db.group(2, "Snacks", "P01000101");
    db.group(3, "Tobacco", "p01000102");
    // Known values in every group show afterwards which of them the run has written and which it
    // has left.
    db.exec("update TBL_PRODUCT_GROUPS set PRODUCT_GROUP_NO = 7, BCOL = 1, FCOL = 2");
    db.product(ProductRow(1, 1, "Cola"));
    db.product(ProductRow(2, 2, "Crisps"));
    db.product(ProductRow(3, 3, "Cigars"));
    db.glyph("11", 1, 1, 1);
    db.glyph("22", 1, 2, 2);
    db.glyph("33", 1, 3, 3);
    RecordingObserver observer;
    const auto summary = db.convert(&observer);
    // The converted group is announced and included in the total of 3, although nothing in it is
    // changed.
    EXPECT_EQ(observer.groups, (std::vector<std::string>{"Converting Group 1/3 (Drinks)",
                                                         "Converting Group 2/3 (Snacks)",
                                                         "Converting Group 3/3 (Tobacco)"}));
    EXPECT_EQ(summary.groupsConverted, 2);
    EXPECT_EQ(summary.groupsSkipped, 1);
    // Tobacco gets 102, the value right after that of Drinks, so the skipped group has used up no
    // counter. Button 22 in the skipped group keeps its key as well.
    EXPECT_EQ(db.rows("select PRODUCT_GROUP, PRODUCT_GROUP_NO, BCOL, FCOL from TBL_PRODUCT_GROUPS "
                      "order by PRODUCT_GROUP"),
              (Rows{{"1", "101", "16777215", "8388608"},
                    {"2", "7", "1", "2"},
                    {"3", "102", "16777215", "8388608"}}));
    EXPECT_EQ(db.rows("select BUTTON from TBL_PRODUCT_GLYPHS order by SID"),
              (Rows{{"P01101101"}, {"22"}, {"P01102101"}}));
}

// A counter belongs to a group that is converted, whether or not a product in it gets a key.
// Drinks therefore has 102 and its first key is P01102101.
TEST(Groups, GroupWithoutActiveProductsStillTakesItsCounter) {
    ShopDb db;
    db.group(1, "Old stock");
    db.group(2, "Drinks");
    db.product(ProductRow(1, 1, "Gone").active("N"));
    db.product(ProductRow(2, 2, "Cola"));
    db.glyph("11", 1, 1, 1);
    db.glyph("22", 1, 2, 2);
    db.glyph("33", 1, 1, 99); // no such product
    db.convert();
    EXPECT_EQ(db.rows("select PRODUCT_GROUP_NO from TBL_PRODUCT_GROUPS order by PRODUCT_GROUP"),
              (Rows{{"101"}, {"102"}}));
    // The buttons of the inactive product and of the sid without a product keep both key and till;
    // they are no part of pass 3.
    EXPECT_EQ(db.rows("select BUTTON, TILL_ID from TBL_PRODUCT_GLYPHS order by SID"),
              (Rows{{"11", "1"}, {"P01102101", "0"}, {"33", "1"}}));
}

// Pass 3 ---------------------------------------------------------------------------------------

TEST(Products, OrderNoBarcodeFirstThenBarcodeValueThenSku) {
    // The barcodes are picked so that order by value and order by text differ: 5, 5, 30, 100.5 as
    // numbers, but 100.5, 30, 5, 5 as texts.
    ShopDb db;
    db.group(1, "Shop");
    db.barcode(1, "30");
    db.barcode(2, "5");
    db.barcode(3, "100.5");
    db.barcode(4, "5");
    db.product(ProductRow(1, 50, "Thirty").barcode(1));
    db.product(ProductRow(2, 40, "None high sku"));
    db.product(ProductRow(3, 60, "Five b").barcode(4));
    // No barcode row 77 exists. The product is treated like one without a barcode, so it stands in
    // front with the SKU 10, before the one with SKU 40.
    db.product(ProductRow(4, 10, "Missing barcode row").barcode(77));
    db.product(ProductRow(5, 70, "Hundred").barcode(3));
    db.product(ProductRow(6, 20, "Five a").barcode(2));
    for (int sid = 1; sid <= 6; ++sid)
        db.glyph(std::to_string(sid), 1, 1, sid);
    RecordingObserver observer;
    db.convert(&observer);
    // The two products with barcode 5 are told apart by their SKU, 20 before 60. The sids run
    // against the expected order, so sorting by sid or by insertion would show at once.
    EXPECT_EQ(observer.products,
              (std::vector<std::string>{
                  "Converting Product 1/6 (Missing barcode row)",
                  "Converting Product 2/6 (None high sku)", "Converting Product 3/6 (Five a)",
                  "Converting Product 4/6 (Five b)", "Converting Product 5/6 (Thirty)",
                  "Converting Product 6/6 (Hundred)"}));
    // The sixth product opens the second row of positions, hence 201 in P01101201. The keys have
    // one length here, so ordering them as text gives the order of positions.
    EXPECT_EQ(db.rows("select SID, BUTTON from TBL_PRODUCT_GLYPHS order by BUTTON"),
              (Rows{{"4", "P01101101"},
                    {"2", "P01101102"},
                    {"6", "P01101103"},
                    {"3", "P01101104"},
                    {"1", "P01101105"},
                    {"5", "P01101201"}}));
}

// Forty-five products fill nine rows of five, with 905 as the last position. The forty-sixth gets
// 1001 and with it the first key of ten characters.
TEST(Products, PositionsAreDenseInRowsOfFiveUpToTenCharacterKeys) {
    ShopDb db;
    db.group(1, "Shop");
    for (int sid = 1; sid <= 46; ++sid) {
        db.product(ProductRow(sid, sid, "Item " + std::to_string(sid)));
        db.glyph(std::to_string(5000 + sid), 3, 1, sid);
    }
    db.convert();
    const Rows rows = db.rows("select BUTTON from TBL_PRODUCT_GLYPHS order by SID");
    // This has to stop the test on a wrong count, because rows[45] is read below.
    ASSERT_EQ(rows.size(), 46u);
    int position = engine::kFirstCounter;
    for (const auto& row : rows) {
        EXPECT_EQ(row[0], "P01101" + std::to_string(position));
        position = engine::nextCounter(position);
    }
    EXPECT_EQ(rows[45][0], "P011011001");
}

// A description used once is taken for the whole run and not just for its group: the fourth
// product, in group 2, is skipped because of the first one in group 1.
TEST(Products, DescriptionsMatchIgnoringCaseAcrossGroups) {
    ShopDb db;
    db.group(1, "One");
    db.group(2, "Two");
    db.product(ProductRow(1, 1, "Crème"));
    db.product(ProductRow(2, 2, "CRÈME"));
    // An accent makes a difference where letter case does not, so Creme without the accent is a
    // description of its own and gets a key.
    db.product(ProductRow(3, 3, "Creme"));
    db.product(ProductRow(4, 4, "crème"));
    db.product(ProductRow(5, 5, ""));
    // This product is skipped as a repeat of the fifth, whose description is empty: a missing
    // description and an empty one compare as equal.
    db.product(ProductRow(6, 6, "null"));
    db.product(ProductRow(7, 7, "Milk"));
    db.glyph("1", 1, 1, 1);
    db.glyph("2", 1, 1, 2);
    db.glyph("3", 1, 2, 3);
    db.glyph("4", 1, 2, 4);
    db.glyph("5", 1, 2, 5);
    db.glyph("6", 1, 2, 6);
    db.glyph("7", 1, 2, 7);
    const auto summary = db.convert();
    // Sids 1, 3, 5 and 7 get keys; 2, 4 and 6 are the repeats. Group 2 numbers its three converted
    // products 101, 102 and 103 without gaps for the skipped ones.
    EXPECT_EQ(summary.productsRekeyed, 4);
    EXPECT_EQ(summary.productsRepeatedDescription, 3);
    // A skipped product keeps its key and till and uses no position.
    EXPECT_EQ(db.rows("select SID, BUTTON, TILL_ID from TBL_PRODUCT_GLYPHS order by SID"),
              (Rows{{"1", "P01101101", "0"},
                    {"2", "2", "1"},
                    {"3", "P01102101", "0"},
                    {"4", "4", "1"},
                    {"5", "P01102102", "0"},
                    {"6", "6", "1"},
                    {"7", "P01102103", "0"}}));
}

// Descriptions compare as the system compares texts ignoring letter case: ICU on Linux keeps "ß"
// and "ss" apart, Windows calls "Straße" and "STRASSE" equal, and each build follows its system.
// A soft hyphen counts for nothing in both.
TEST(Products, DescriptionsCompareAsTheSystemDoes) {
    ShopDb db;
    db.group(1, "Shop");
    db.product(ProductRow(1, 1, "Stra\u00dfe"));
    db.product(ProductRow(2, 2, "STRASSE"));
    // The escape takes exactly four hex digits, so this is "Cof", a soft hyphen and "fee". The
    // product is found equal to COFFEE, which is skipped.
    db.product(ProductRow(3, 3, "Cof\u00adfee"));
    db.product(ProductRow(4, 4, "COFFEE"));
    for (int sid = 1; sid <= 4; ++sid)
        db.glyph(std::to_string(sid), 1, 1, sid);
    const auto summary = db.convert();
#ifdef _WIN32
    // With STRASSE skipped as a repeat, it uses no position and the coffee moves up to 102; where
    // the two differ, the coffee gets 103.
    const Rows keys = {{"1", "P01101101"}, {"2", "2"}, {"3", "P01101102"}, {"4", "4"}};
    const int repeated = 2;
#else
    const Rows keys = {{"1", "P01101101"}, {"2", "P01101102"}, {"3", "P01101103"}, {"4", "4"}};
    const int repeated = 1;
#endif
    EXPECT_EQ(db.rows("select SID, BUTTON from TBL_PRODUCT_GLYPHS order by SID"), keys);
    EXPECT_EQ(summary.productsRepeatedDescription, repeated);
}

// The first product already has a converted key and is passed over without its description being
// noted. MILK is therefore no repeat of Milk, and it gets the first position, 101, not 102.
TEST(Products, ConvertedKeysUseNoPositionAndRecordNoDescription) {
    ShopDb db;
    db.group(1, "Shop");
    db.product(ProductRow(1, 1, "Milk"));
    db.product(ProductRow(2, 2, "MILK"));
    db.glyph("P01999999", 1, 1, 1);
    db.glyph("12", 1, 1, 2);
    const auto summary = db.convert();
    EXPECT_EQ(summary.productsAlreadyConverted, 1);
    EXPECT_EQ(db.rows("select SID, BUTTON from TBL_PRODUCT_GLYPHS order by SID"),
              (Rows{{"1", "P01999999"}, {"2", "P01101101"}}));
}

// A key has to read as an integer to be converted, but the row to change is found by the key's
// text. Looking for the number would also hit 123 and 45, which belong to an inactive product and
// must stay.
TEST(Products, KeysWithLeadingZerosOrSignChangeOnlyTheirOwnRow) {
    ShopDb db;
    db.group(1, "Shop");
    db.group(2, "Other");
    db.product(ProductRow(1, 1, "Zero padded"));
    db.product(ProductRow(2, 2, "Signed"));
    db.product(ProductRow(3, 3, "Plain").active("N"));
    db.glyph("0123", 1, 1, 1);
    db.glyph("+45", 1, 1, 2);
    db.glyph("123", 1, 2, 3); // same number, different key text, inactive product
    db.glyph("45", 1, 0, 3);
    db.convert();
    EXPECT_EQ(db.rows("select BUTTON from TBL_PRODUCT_GLYPHS order by SID, BUTTON"),
              (Rows{{"P01101101"}, {"P01101102"}, {"123"}, {"45"}}));
}

// The first run gives out positions 101 to 105, 201 and 202. The group has no converted mark, so
// the second run works on it again and must not give those keys to the new products. A key held
// twice would make pass 1 of a later run delete one of its rows.
TEST(Products, SecondRunGivesNoRepeatedKey) {
    ShopDb db;
    db.group(1, "Shop");
    for (int sid = 1; sid <= 7; ++sid) {
        db.product(ProductRow(sid, sid, "Item " + std::to_string(sid)));
        db.glyph(std::to_string(sid), 1, 1, sid);
    }
    db.convert();
    // New products arrive after the first conversion.
    for (int sid = 8; sid <= 10; ++sid) {
        db.product(ProductRow(sid, sid, "New " + std::to_string(sid)));
        db.glyph(std::to_string(sid), 1, 1, sid);
    }
    db.convert();
    // Just the prefix and the uniqueness are checked; which positions the three new products get
    // is left open.
    const Rows keys = db.rows("select BUTTON from TBL_PRODUCT_GLYPHS");
    std::set<std::string> distinct;
    for (const auto& row : keys) {
        EXPECT_TRUE(row[0].starts_with("P01")) << row[0];
        EXPECT_TRUE(distinct.insert(row[0]).second) << "repeated key " << row[0];
    }
    EXPECT_EQ(distinct.size(), 10u);
}

// The total of a group's products counts those that will be skipped, for a repeated description or
// a converted key, but not the inactive ones: Water is missing from the 2 of Drinks.
TEST(Progress, TextsOfASmallRunCountSkippedRowsInTheirTotals) {
    ShopDb db;
    db.group(1, "Drinks");
    db.group(2, "Done", "P01000102");
    db.group(3, "Snacks");
    db.product(ProductRow(1, 1, "Cola"));
    db.product(ProductRow(2, 2, "COLA"));
    db.product(ProductRow(3, 3, "Water").active("N"));
    db.product(ProductRow(4, 4, "Crisps"));
    db.product(ProductRow(5, 5, "Nuts"));
    db.glyph("1", 1, 1, 1);
    db.glyph("2", 1, 1, 2);
    db.glyph("3", 1, 1, 3);
    // This button belongs to a converted group, so no product caption appears for it, unlike the
    // converted key in group 3, which is counted as 1/2.
    db.glyph("P01102101", 1, 2, 4);
    db.glyph("P01777777", 1, 3, 4);
    db.glyph("5", 1, 3, 5);
    RecordingObserver observer;
    db.convert(&observer);
    EXPECT_EQ(observer.groups, (std::vector<std::string>{"Converting Group 1/3 (Drinks)",
                                                         "Converting Group 2/3 (Done)",
                                                         "Converting Group 3/3 (Snacks)"}));
    EXPECT_EQ(observer.products, (std::vector<std::string>{"Converting Product 1/2 (Cola)",
                                                           "Converting Product 2/2 (COLA)",
                                                           "Converting Product 1/2 (Crisps)",
                                                           "Converting Product 2/2 (Nuts)"}));
}

// A front end says what happens where no group or product is shown: each step is told before
// its work, in run order, the groups' captions between them.
TEST(Progress, StepsAreToldBeforeTheirWorkInRunOrder) {
    ShopDb db;
    colaTwinsWithARepeatedKey(db);
    db.glyph("12", 1, 1, 2);

    // Notes the steps and the calls between them in one list, so that their order across different
    // callbacks can be compared. With each step it writes whether the transaction is still open at
    // that moment.
    struct StepObserver : RecordingObserver {
        explicit StepObserver(data::Transaction& t) : transaction(t) {}
        void stepStarted(engine::RunStep step) override {
            // The names are picked by the numeric value of the step, so their order has to match
            // that of the enumerators, and a further step needs a name here.
            const char* names[] = {"removing", "saving", "listing"};
            told.push_back(std::string(names[static_cast<int>(step)]) +
                           (transaction.active() ? " (open)" : " (committed)"));
        }
        void groupProgress(int row, int total, const std::u16string& description) override {
            told.push_back("group");
            RecordingObserver::groupProgress(row, total, description);
        }
        void repeatedKeyRow(const engine::GlyphRow& row, bool kept) override {
            told.push_back(kept ? "kept" : "removed");
            RecordingObserver::repeatedKeyRow(row, kept);
        }
        // Held by reference to ask for its state at each step; the transaction is declared before
        // the observer and so outlives it.
        data::Transaction& transaction;
        std::vector<std::string> told;
    };
    data::Transaction transaction(db.dm().conx);
    StepObserver observer(transaction);
    engine::convertAndReport(
        transaction, observer, engine::RunMode::Convert,
        [&](const engine::DuplicateRow&) { observer.told.push_back("report row"); });
    // Saving is told while the transaction is still open and listing after it has ended, so the
    // report reads what has been committed. Both Colas come as report rows, though the key 11 had
    // to be thinned out first.
    EXPECT_EQ(observer.told, (std::vector<std::string>{
                                 "removing (open)", "kept", "removed", "group", "saving (open)",
                                 "listing (committed)", "report row", "report row"}));
}

TEST(Observer, IsToldEveryChangeWithItsRow) {
    ShopDb db;
    db.group(1, "Drinks");
    db.group(2, "Done", "P01000102");
    // Without a where clause this gives both groups the old number 7, which the observer must
    // report as the value before the change.
    db.exec("update TBL_PRODUCT_GROUPS set PRODUCT_GROUP_NO = 7");
    db.product(ProductRow(1, 1, "Cola"));
    db.product(ProductRow(2, 2, "COLA"));
    db.product(ProductRow(3, 3, "Tea"));
    db.glyph("500", 3, 0, 9);
    db.glyph("500", 1, 0, 8);
    db.glyph("11", 4, 1, 1);
    db.glyph("12", 2, 1, 2);
    db.glyph("P01999999", 5, 1, 3);
    db.glyph("13", 1, 2, 3);
    RecordingObserver observer;
    db.convert(&observer);
    // The rows are told as they were before the change: the kept row with till 1 and the re-keyed
    // one with till 4, although the table ends up with till 0 in both. Button 13 does not appear,
    // because its whole group is skipped.
    EXPECT_EQ(observer.changes,
              (std::vector<std::string>{
                  "kept 500 till 1 group 0 sid 8", "removed 500 till 3 group 0 sid 9",
                  "group 1 Drinks 7 -> 101", "rekeyed 11 -> P01101101 (Cola) group 1 till 4 sid 1",
                  "skipped 12 repeated (COLA)", "skipped P01999999 converted (Tea)",
                  "group 2 Done skipped"}));
}

// Asks for a stop when the run reaches the given product caption.
class StopAtProduct : public RecordingObserver {
public:
    explicit StopAtProduct(std::size_t caption) : fCaption(caption) {}
    void productProgress(int row, int total, const std::u16string& posDescription) override {
        // The base class adds the caption to products, so it has to come first for the size below
        // to include the current product. A caption number of 0 thus matches no product and asks
        // for no stop.
        RecordingObserver::productProgress(row, total, posDescription);
        if (products.size() == fCaption)
            platform::requestInterrupt(15);
    }

private:
    std::size_t fCaption;
};

// The three rounds place the stop before the run, at the first of three products, and at the last
// one, where only the commit is left to prevent.
TEST(Interrupt, StopsTheRunAtTheNextStepAndLeavesNothingChanged) {
    for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(3)}) {
        ShopDb db;
        colaWithARepeatedKey(db);
        db.group(2, "Snacks");
        db.product(ProductRow(2, 2, "Tea"));
        db.product(ProductRow(3, 3, "Crisps"));
        db.glyph("12", 1, 1, 2);
        db.glyph("13", 1, 2, 3);
        const Rows before = db.snapshot();
        if (at == 0)
            platform::requestInterrupt(15);
        StopAtProduct observer(at);
        try {
            db.convert(&observer);
            ADD_FAILURE() << "the run went on after the interrupt at " << at;
        } catch (const platform::Interrupted& stop) {
            EXPECT_EQ(stop.signal(), 15);
        }
        // The request outlives the run it has stopped. Left standing, it would stop the next
        // round, and the tests after this one, before they had done their work.
        platform::clearInterrupt();
        // No product step runs after the one that asked; after the last one the commit is the
        // step that does not happen.
        EXPECT_EQ(observer.products.size(), at) << at;
        EXPECT_EQ(db.snapshot(), before) << at;
    }
}

// The key ABC is no integer, so the run fails at the very product that asked for the stop. The
// caller must get the stop and not the conversion error, which in a cancelled run is merely a
// consequence.
TEST(Interrupt, AFailureWhileAStopIsRequestedIsReportedAsTheStop) {
    // The stop is asked for at the product whose key then fails, as a cancelled statement does.
    ShopDb db;
    db.group(1, "Drinks");
    db.product(ProductRow(1, 1, "Cola"));
    db.glyph("ABC", 1, 1, 1);
    const Rows before = db.snapshot();
    StopAtProduct observer(1);
    try {
        db.convert(&observer);
        ADD_FAILURE() << "the run did not fail";
    } catch (const platform::Interrupted& stop) {
        EXPECT_EQ(stop.signal(), 15);
    }
    platform::clearInterrupt();
    EXPECT_EQ(db.snapshot(), before);
}

// The run and the whole sequence take a transaction; a bare connection does not compile.
static_assert(std::is_constructible_v<engine::ConversionRun, data::Transaction&,
                                      engine::ConversionObserver&>);
// The negative checks break the build if an overload or an implicit conversion ever lets a
// connection stand in for a transaction.
static_assert(!std::is_constructible_v<engine::ConversionRun, data::Connection&,
                                       engine::ConversionObserver&>);
static_assert(!std::is_invocable_v<decltype(&engine::convertAndReport), data::Connection&,
                                   engine::ConversionObserver&, engine::RunMode,
                                   const engine::DuplicateRowSink&>);

// The transaction is ended before the run gets it. The run has to notice by itself, since its
// statements might otherwise take effect outside any transaction that could undo them.
TEST(Transaction, ARunWhoseTransactionHasEndedRefusesBeforeAnyStatement) {
    ShopDb db;
    colaWithARepeatedKey(db);
    const Rows before = db.snapshot();
    auto& conx = db.dm().conx;
    data::Transaction transaction(conx);
    transaction.commit();
    // Taken before the run is constructed, so a statement prepared in the constructor would be
    // noticed as well as one prepared in execute.
    const auto prepared = conx.prepareCount();
    RecordingObserver observer;
    engine::ConversionRun run(transaction, observer);
    try {
        run.execute();
        ADD_FAILURE() << "the run went on without its transaction";
    } catch (const std::exception& refusal) {
        EXPECT_STREQ(refusal.what(), "The conversion runs only inside a transaction, and its "
                                     "transaction has already ended.");
    }
    // The count is compared before the snapshot below, which sends statements of its own.
    EXPECT_EQ(conx.prepareCount(), prepared);
    EXPECT_TRUE(observer.changes.empty());
    EXPECT_FALSE(conx.inTransaction());
    EXPECT_EQ(db.snapshot(), before);
}

// A preview does the whole conversion, reads the report from inside the open transaction and then
// rolls back. The summary and the report rows therefore speak of changes that the tables no longer
// show afterwards.
TEST(Transaction, APreviewReportsTheCollisionsAfterTheConversionAndRollsBack) {
    ShopDb db;
    colaTwinsWithARepeatedKey(db);
    const Rows before = db.snapshot();
    // The report statement's own rows: each product of the pair once.
    data::Transaction transaction(db.dm().conx);
    RecordingObserver observer;
    std::vector<std::string> reported;
    const auto outcome = engine::convertAndReport(
        transaction, observer, engine::RunMode::Preview, [&](const engine::DuplicateRow& row) {
            reported.push_back(std::to_string(row.sku) + " " +
                               platform::toUtf8(row.posDescription));
        });
    // The function ends the transaction it was given in a preview too; the caller has nothing left
    // to commit or roll back.
    EXPECT_FALSE(transaction.active());
    EXPECT_TRUE(outcome.anyDuplicates);
    EXPECT_EQ(outcome.summary.duplicateRowsDeleted, 1);
    EXPECT_EQ(outcome.summary.productsRekeyed, 1);
    EXPECT_EQ(reported, (std::vector<std::string>{"1 Cola", "2 Cola"}));
    EXPECT_EQ(db.snapshot(), before);
}

// Pass 1 has deleted a row and Cola has its turn before Tea's key ABC fails, so an equal snapshot
// shows that work already done is undone.
TEST(Transaction, AFailedRunLeavesNoTransactionOpen) {
    ShopDb db;
    colaWithARepeatedKey(db);
    db.product(ProductRow(2, 2, "Tea"));
    db.glyph("ABC", 1, 1, 2);
    const Rows before = db.snapshot();
    data::Transaction transaction(db.dm().conx);
    RecordingObserver observer;
    try {
        engine::convertAndReport(transaction, observer, engine::RunMode::Convert,
                                 [](const engine::DuplicateRow&) {});
        ADD_FAILURE() << "the run did not fail";
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "'ABC' is not a valid integer value (field BUTTON)");
    }
    EXPECT_FALSE(transaction.active());
    EXPECT_FALSE(db.dm().conx.inTransaction());
    EXPECT_EQ(db.snapshot(), before);
}

// The database refuses the commit itself (a check it makes only at commit): the run rolls back,
// passes the database's words on, and reports nothing.
TEST(Transaction, ACommitTheDatabaseRefusesRollsTheRunBack) {
    ShopDb db;
    // The department and the two equal descriptions would give the report rows, so a count of 0
    // below means that the report was not read, not that it was empty.
    db.department(1, "Grocery");
    db.group(1, "Drinks");
    db.product(ProductRow(1, 1, "Cola"));
    db.product(ProductRow(2, 2, "Cola"));
    db.glyph("11", 4, 1, 1);
    db.glyph("12", 4, 1, 2);
    {
        data::Transaction ddl(db.dm().conx);
        ddl.executeImmediate(u"create exception KEYS_FROZEN 'The item keys are frozen'");
        // The trigger objects when a transaction commits while a converted key exists. The
        // statements of the run go through, the commit fails, and the transactions that merely
        // read before and after are not hindered because the table then holds no such key.
        ddl.executeImmediate(
            u"create trigger FREEZE_KEYS on transaction commit as begin "
            u"if (exists(select 1 from TBL_PRODUCT_GLYPHS where BUTTON starting with 'P01')) "
            u"then exception KEYS_FROZEN; end");
        ddl.commit();
    }
    // Closing the connection makes the snapshot and the run use a new attachment, one opened when
    // the trigger was already in place.
    db.dm().conx.close();
    const Rows before = db.snapshot();
    data::Transaction transaction(db.dm().conx);
    RecordingObserver observer;
    int reported = 0;
    try {
        engine::convertAndReport(transaction, observer, engine::RunMode::Convert,
                                 [&reported](const engine::DuplicateRow&) { ++reported; });
        ADD_FAILURE() << "the refused commit went unnoticed";
    } catch (const data::EDatabaseError& refusal) {
        // The server puts text of its own around the exception's message, so only the part that is
        // known is looked for.
        EXPECT_NE(std::string(refusal.what()).find("The item keys are frozen"), std::string::npos)
            << refusal.what();
    }
    EXPECT_FALSE(transaction.active());
    EXPECT_FALSE(db.dm().conx.inTransaction());
    EXPECT_EQ(reported, 0);
    // The run got as far as its commit.
    EXPECT_NE(std::find(observer.changes.begin(), observer.changes.end(),
                        "rekeyed 11 -> P01101101 (Cola) group 1 till 4 sid 1"),
              observer.changes.end());
    // This holds only if the refused commit was followed by a rollback; the converted keys had
    // already been written within the transaction.
    EXPECT_EQ(db.snapshot(), before);
}

// The second store has 6 groups of 10 products against 3 groups of 5, with two buttons for each
// product: 120 rows against 30. Equal counts mean that no statement is prepared per group, per
// product or per block of changes.
TEST(Statements, ArePreparedOncePerRunWhateverTheStoreSize) {
    int prepares[2] = {0, 0};
    for (int size : {1, 2}) {
        ShopDb db;
        for (int g = 1; g <= 3 * size; ++g) {
            db.group(g, "Group " + std::to_string(g));
            for (int p = 0; p < 5 * size; ++p) {
                const int sid = g * 100 + p;
                db.product(ProductRow(sid, sid, "Item " + std::to_string(sid)));
                db.glyph(std::to_string(sid), 1, g, sid);
                // The second till makes each key a repeated one, so the statements of pass 1 are
                // used too.
                db.glyph(std::to_string(sid), 2, g, sid);
            }
        }
        // Opened beforehand, so that whatever the opening prepares is not counted with the run.
        db.dm().conx.open();
        const auto before = db.dm().conx.prepareCount();
        db.convert();
        prepares[size - 1] = static_cast<int>(db.dm().conx.prepareCount() - before);
    }
    EXPECT_EQ(prepares[0], prepares[1]);
    EXPECT_LE(prepares[1], 9); // one per statement text: eight of the run, one of the report
}

// Changes are gathered and sent in blocks. The bound on executions shows the gathering, and the
// check of the rows at the end shows that no change was lost or given to the wrong product on the
// way.
TEST(Statements, ManyChangesGoToTheServerInFewStatements) {
    // 70 products with two tills each: 70 rows kept, 70 deleted, 70 re-keyed.
    ShopDb db;
    db.group(1, "Shop");
    constexpr int kProducts = 70;
    for (int sid = 1; sid <= kProducts; ++sid) {
        db.product(ProductRow(sid, sid, "Item " + std::to_string(sid)));
        for (int till = 1; till <= 2; ++till)
            db.glyph(std::to_string(1000 + sid), till, 1, sid);
    }
    auto& conx = db.dm().conx;
    conx.open();
    const auto before = conx.executeCount();
    const auto summary = db.convert();
    const auto executed = conx.executeCount() - before;
    EXPECT_EQ(summary.duplicateRowsDeleted, kProducts);
    EXPECT_EQ(summary.productsRekeyed, kProducts);
    // Five selects (with the report) and the group's update, plus a handful of blocks for the
    // 210 changes; one statement a change would be over 210.
    EXPECT_LE(executed, 6u + 6u) << executed;
    // The sid is also the SKU, so the positions must rise with it. The seventieth product ends in
    // 1405: fourteenth row, fifth column.
    const Rows rows = db.rows("select BUTTON, TILL_ID from TBL_PRODUCT_GLYPHS order by SID");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kProducts));
    int position = engine::kFirstCounter;
    for (const auto& row : rows) {
        EXPECT_EQ(row, (std::vector<std::string>{"P01101" + std::to_string(position), "0"}));
        position = engine::nextCounter(position);
    }
}

// A key that is gone by the time its change runs fails the run naming that key, wherever it
// stands among the changes sent together; nothing of the run remains.
TEST(Failures, AKeyThatVanishedFailsTheRunWithItsName) {
    // The second number depends on how many changes go into one block, so it has to be chosen anew
    // if that size changes.
    for (int victim : {2, 65}) { // with its predecessor in the same block, or the one before
        ShopDb db;
        db.group(1, "Shop");
        for (int sid = 1; sid <= 66; ++sid) {
            db.product(ProductRow(sid, sid, "Item " + std::to_string(sid)));
            db.glyph(std::to_string(1000 + sid), 1, 1, sid);
        }
        // A later key that fails on its own: the earlier failure is the one reported.
        db.product(ProductRow(67, 67, "Last"));
        // This key fails when it is read, which can happen while earlier changes are still waiting
        // to be sent. They have to be dealt with first, or the run would name ABC instead of the
        // key that vanished.
        db.glyph("ABC", 1, 1, 67);
        // Re-keying the row before the victim deletes the victim.
        {
            data::Transaction ddl(db.dm().conx);
            // For victim 2, the change of key 1001 deletes the row with key 1002, so the next
            // change finds no row. The keys stand on one till each, so pass 1 updates nothing and
            // the trigger fires in the product pass alone.
            ddl.executeImmediate(
                u"create trigger T_VANISH for TBL_PRODUCT_GLYPHS after update as begin "
                u"if (old.BUTTON = '" +
                platform::fromUtf8(std::to_string(1000 + victim - 1)) +
                u"') then delete from TBL_PRODUCT_GLYPHS where BUTTON = '" +
                platform::fromUtf8(std::to_string(1000 + victim)) + u"'; end");
            ddl.commit();
        }
        db.dm().conx.close();
        const Rows before = db.snapshot();
        // An update that matches no row is no error to the database; the run itself has to notice
        // it and name the key, here 1002 or 1065.
        EXPECT_EQ(db.convertExpectingFailure(),
                  "The item key \"" + std::to_string(1000 + victim) +
                      "\" could not be changed: no button holds it any more.")
            << victim;
        EXPECT_EQ(db.snapshot(), before) << victim;
    }
}

// Failures -------------------------------------------------------------------------------------

struct FailureCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits, without blanks.
    const char* name;
    // The key of the one button in the last group.
    const char* key;
    // The barcode text of the product in the last group; it is read as a number when the products
    // are put in order.
    const char* barcode;
    const char* message; // the whole message, or for the server's own words a part of it
    // True compares the message in full, false looks for it as a part.
    bool whole;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ConversionFailure : public ::testing::TestWithParam<FailureCase> {};

// The broken product stands in the last group, so pass 1 has removed a repeated 11 and two groups
// have had their turn by the time the run fails. The snapshot shows that none of it stays.
TEST_P(ConversionFailure, RollsBackEverythingOfAllPasses) {
    const auto& c = GetParam();
    ShopDb db;
    db.group(1, "First");
    db.group(2, "Second");
    db.group(3, "Last");
    db.barcode(1, c.barcode);
    db.product(ProductRow(1, 1, "Cola"));
    db.product(ProductRow(2, 2, "Crisps"));
    db.product(ProductRow(3, 3, "Broken").barcode(1));
    db.glyph("11", 4, 1, 1);
    db.glyph("11", 6, 1, 1);
    db.glyph("22", 1, 2, 2);
    db.glyph(c.key, 1, 3, 3);
    const Rows before = db.snapshot();
    // The helper returns the failure's text, which differs from case to case: the run's own words
    // for a key, the server's for a barcode.
    const std::string message = db.convertExpectingFailure();
    if (c.whole)
        EXPECT_EQ(message, c.message);
    else
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(db.snapshot(), before);
}

// An empty key is passed over by pass 1 but is an error once an active product holds it. In the
// barcode case the key 33 is good, so the barcode text 12ab is the sole cause of the failure.
INSTANTIATE_TEST_SUITE_P(
    InTheLastGroup, ConversionFailure,
    ::testing::Values(FailureCase{"NonNumericKey", "ABC", "5",
                                  "'ABC' is not a valid integer value (field BUTTON)", true},
                      FailureCase{"EmptyKey", "", "5",
                                  "'' is not a valid integer value (field BUTTON)", true},
                      FailureCase{"BarcodeThatCannotBeCast", "33", "12ab",
                                  "conversion error from string \"12ab\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows has no signals to send to a running program: the stops below are taken by the
// Linux build's signal handling.
#ifndef _WIN32

// Two pairs of products whose descriptions collide, so that the report has rows; its statement
// waits for the release of the late stop's fixture.
void twinsWithAWaitingReport(ShopDb& db) {
    db.group(1, "Drinks");
    constexpr int kProducts = 4;
    for (int sid = 1; sid <= kProducts; ++sid) {
        // Integer division pairs the products: sids 1 and 2 are both Twin 1, sids 3 and 4 both
        // Twin 2. The run re-keys the first of each pair and skips the second.
        db.product(ProductRow(sid, sid, "Twin " + std::to_string((sid + 1) / 2)));
        db.glyph(std::to_string(100 + sid), 1, 1, sid);
    }
    // Done after the rows are in, so that filling the shop does not depend on the wait.
    testsupport::makeTheReportWait(db.dm().conx);
}

// Two pairs of twins whose report waits until a SIGTERM, sent as soon as another attachment sees
// the commit, has been taken; the listener cancels the running statement, as the front ends' do.
struct SignalAfterTheCommit {
    SignalAfterTheCommit() {
        twinsWithAWaitingReport(db);
        // The thread starts when the rows are in place and the other members exist, among them the
        // listener that its signal will call.
        signaller = testsupport::signalOnceCommitted(conx.param(u"Database"), SIGTERM);
    }
    ~SignalAfterTheCommit() {
        // The tests join the thread themselves, but a test left early may not have, and destroying
        // a thread that is still joinable ends the program. The request is cleared after the join,
        // since the signal could still arrive until then.
        if (signaller.joinable())
            signaller.join();
        platform::clearInterrupt();
    }

    // First: the signals are the program's own before the database engine starts its threads,
    // which would otherwise take SIGTERM with the engine's own shutdown.
    const bool handling = (platform::installInterruptHandling(), platform::clearInterrupt(), true);
    ShopDb db;
    data::Connection& conx = db.dm().conx;
    // It uses conx through this, so it is declared after conx and db and is destroyed before them.
    const platform::InterruptListener cancel{[this](int) { conx.cancelRunningStatement(); }};
    std::thread signaller;
};

// Once the commit has begun a signal cancels nothing: the report of what was committed is read to
// its end, and the stop stays recorded for the front end to honour afterwards. The report's
// statement waits until the signal, sent as soon as another attachment sees the commit, has been
// taken; the listener cancels the running statement, as the front ends' do.
TEST(ConversionRun, ASignalAfterTheCommitLetsTheDuplicateReportFinish) {
    // The cancelling listener is active while the report waits, so a report cut short by the
    // signal would show as an exception or as missing rows.
    SignalAfterTheCommit late;
    ShopDb& db = late.db;
    data::Connection& conx = late.conx;

    RecordingObserver observer;
    std::vector<int32_t> reported;
    {
        data::Transaction transaction(conx);
        EXPECT_NO_THROW(engine::convertAndReport(
            transaction, observer, engine::RunMode::Convert,
            [&reported](const engine::DuplicateRow& row) { reported.push_back(row.sku); }));
    }
    // Waits until the sending thread is finished before the recorded signal is read.
    late.signaller.join();
    EXPECT_EQ(reported, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(platform::interruptSignal(), SIGTERM);
    // Two of the four keys are converted, one for each pair of twins, which shows that the commit
    // stands in spite of the signal.
    EXPECT_EQ(db.rows("select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting 'P01'"),
              (Rows{{"2"}}));
}

// A stop taken while the report of a committed run is read (here by a sink that takes no row
// once a stop is asked for) is a stop, never a failure of the report: it passes on as
// ReportInterrupted, which a handler of stops catches as platform::Interrupted, with what the
// committed conversion changed. The report's rows arrive only after the stop has been taken.
TEST(ConversionRun, AStopDuringTheReportAfterTheCommitIsAStopNotAReportFailure) {
    // Here the sink itself reacts to the stop, unlike in the case before, so the report is broken
    // off. The conversion is already committed by then, and the exception is the one way left to
    // hand its summary to the caller.
    SignalAfterTheCommit late;
    ShopDb& db = late.db;
    data::Connection& conx = late.conx;

    RecordingObserver observer;
    std::vector<int32_t> reported;
    int stoppedBy = 0;
    engine::ConversionSummary committed;
    {
        data::Transaction transaction(conx);
        try {
            engine::convertAndReport(transaction, observer, engine::RunMode::Convert,
                                     [&reported](const engine::DuplicateRow& row) {
                                         // The check comes before the row is noted. The signal has
                                         // been taken by the time the first row arrives, so that
                                         // row already throws and reported stays empty.
                                         platform::throwIfInterrupted();
                                         reported.push_back(row.sku);
                                     });
            ADD_FAILURE() << "the report went on after the stop";
        } catch (const platform::Failure& failure) {
            ADD_FAILURE() << "the stop was told as a failure: " << failure.what();
        } catch (const engine::ReportInterrupted& stop) {
            stoppedBy = stop.signal();
            // Copied out, because the exception is gone once the handler ends.
            committed = stop.summary();
            EXPECT_STREQ(stop.what(), "Interrupted by signal 15");
        }
    }
    late.signaller.join();
    EXPECT_EQ(stoppedBy, SIGTERM);
    EXPECT_TRUE(reported.empty());
    // The summary carried by the stop agrees with the table: one product of each pair re-keyed,
    // the other skipped for its repeated description.
    EXPECT_EQ(committed.productsRekeyed, 2);
    EXPECT_EQ(committed.productsRepeatedDescription, 2);
    EXPECT_EQ(db.rows("select count(*) from TBL_PRODUCT_GLYPHS where BUTTON starting 'P01'"),
              (Rows{{"2"}}));
}

#endif

} // namespace

#include "testsupport/ShopDb.h"

#include "engine/DuplicateReport.h"
#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::ProductRow;
using testsupport::ShopDb;

namespace {

// Text longer than the width comes back uncut, and the width counts bytes: "Cola" at 30 gets 26
// blanks, a text of 32 gets none.
std::string pad(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string reportOf(ShopDb& db) {
    const auto report = db.duplicateReport();
    return report ? platform::toUtf8(*report) : std::string("<none>");
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Resuming two past each find skips the CR and the LF. A rest without a line break is not
    // returned as a line; the check after the loop reports it instead.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the report must end with a line break";
    return lines;
}

// The SKU stands right-aligned in ten characters from offset 60, after two columns of 30, and two
// blanks part it from the department.
const std::string kHeader = pad("POS Description", 30) + pad("Product Name", 30) + "       SKU" +
                            "  " + pad("Department", 30);

// Two departments and a glyph row for product 1, the usual ground of the cases below.
void shop(ShopDb& db) {
    db.department(1, "Grocery");
    db.department(2, "Tobacco");
    db.group(1, "Shop");
}

TEST(DuplicateReport, NothingToReportGivesNoText) {
    ShopDb db;
    shop(db);
    db.product(ProductRow(1, 1, "Cola").named("Cola 330ml"));
    db.product(ProductRow(2, 2, "Lemonade").named("Lemonade 330ml"));
    // Product 1 has a button, so only the differing descriptions can keep the report empty.
    db.glyph("1", 1, 1, 1);
    EXPECT_EQ(reportOf(db), "<none>");
}

TEST(DuplicateReport, TwoProductsGiveHeaderEmptyLineAndTwoRows) {
    ShopDb db;
    shop(db);
    db.product(ProductRow(1, 123, "Cola").named("Cola 330ml"));
    db.product(ProductRow(2, 45, "Cola").department(2).named("Cola 500ml"));
    db.glyph("1", 1, 1, 1);
    const auto lines = linesOf(reportOf(db));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(lines[1], "");
    // One glyph, on product 1, is enough to list both products. SKU 45 comes first, although its
    // SID is higher and "123" sorts before "45" as text.
    EXPECT_EQ(lines[2],
              pad("Cola", 30) + pad("Cola 500ml", 30) + "        45  " + pad("Tobacco", 30));
    EXPECT_EQ(lines[3],
              pad("Cola", 30) + pad("Cola 330ml", 30) + "       123  " + pad("Grocery", 30));
}

TEST(DuplicateReport, ThreeProductsAreListedTwiceEach) {
    ShopDb db;
    shop(db);
    for (int sid = 1; sid <= 3; ++sid) {
        db.product(ProductRow(sid, sid, "Water").named("Water " + std::to_string(sid)));
        db.glyph(std::to_string(sid), 1, 1, sid);
    }
    const auto lines = linesOf(reportOf(db));
    ASSERT_EQ(lines.size(), 8u);
    // Each product collides with two others, which makes 3 * 2 = 6 rows after the header and the
    // empty line. row / 2 + 1 expects the SKUs 1, 1, 2, 2, 3, 3.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(lines[2 + row].substr(60, 10), "         " + std::to_string(row / 2 + 1));
}

TEST(DuplicateReport, OnlyActiveResaleProductsWithAButtonCount) {
    ShopDb db;
    shop(db);
    // Collide, but neither has a button.
    db.product(ProductRow(1, 1, "Tea").named("Tea A"));
    db.product(ProductRow(2, 2, "Tea").named("Tea B"));
    // Collide with an inactive and with a non-resale product.
    db.product(ProductRow(3, 3, "Soap").named("Soap A"));
    db.product(ProductRow(4, 4, "Soap").active("N").named("Soap B"));
    db.product(ProductRow(5, 5, "Soap").resale("N").named("Soap C"));
    // Every soap gets a button, so only the flags of products 4 and 5 can keep the report empty.
    db.glyph("3", 1, 1, 3);
    db.glyph("4", 1, 1, 4);
    db.glyph("5", 1, 1, 5);
    EXPECT_EQ(reportOf(db), "<none>");
}

TEST(DuplicateReport, MissingDepartmentHidesOnlyThatProduct) {
    ShopDb db;
    shop(db);
    db.product(ProductRow(1, 1, "Gum").named("Gum mint"));
    // Department 99 does not exist. The hidden product still counts for the collision, and so does
    // its button: Gum mint has no glyph of its own and is listed all the same.
    db.product(ProductRow(2, 2, "Gum").department(99).named("Gum fruit"));
    db.glyph("2", 1, 1, 2);
    const auto lines = linesOf(reportOf(db));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(30, 30), pad("Gum mint", 30));
}

TEST(DuplicateReport, OnlyTheProductNameIsCutToItsColumn) {
    ShopDb db;
    const std::string longDept = "Confectionery and seasonal goods";
    db.department(1, longDept);
    db.group(1, "Shop");
    const std::string longDesc = "Chocolate assortment gift box XL";
    const std::string longName = "Chocolate assortment gift box, 750 g, seasonal";
    db.product(ProductRow(1, 7, longDesc).named(longName));
    db.product(ProductRow(2, 8, longDesc).named("Short"));
    db.glyph("1", 1, 1, 1);
    const auto lines = linesOf(reportOf(db));
    ASSERT_EQ(lines.size(), 4u);
    // Description and department are 32 characters long and overrun their 30, which moves the SKU
    // two places to the right. The name stops after "box,", its 30th character.
    EXPECT_EQ(lines[2], longDesc + longName.substr(0, 30) + "         7  " + longDept);
}

TEST(DuplicateReport, SkuThatIsNotAWholeNumberFails) {
    ShopDb db;
    shop(db);
    // The column has to hold text before '12A' can be stored.
    db.exec("alter table TBL_PRODUCTS alter SKU type varchar(20)");
    db.exec("insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DESCRIPTION, IS_ACTIVE, RESALE_ITEM, "
            "DEPT_ID) values (1, '12A', 'Cola', 'Cola', 'Y', 'Y', 1)");
    db.product(ProductRow(2, 5, "Cola").named("Cola 2"));
    db.glyph("1", 1, 1, 1);
    try {
        db.duplicateReport();
        ADD_FAILURE() << "the report read a SKU that is not a whole number";
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "'12A' is not a valid integer value (field SKU)");
    }
}

} // namespace

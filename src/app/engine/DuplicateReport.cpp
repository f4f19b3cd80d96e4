/*
 * Lists active resale products that share their point-of-sale description with another such
 * product, as a plain text table. duplicateReport() reads the rows through the data module's first
 * query and hands them to formatReport(); the header and the rows go through the same line()
 * helper, which keeps their columns aligned.
 */
#include "app/engine/DuplicateReport.h"

#include "data/dm_main.h"
#include "suite/uUtils.h"

namespace app {

const std::u16string kDuplicateReportCaption =
    u"The following products have duplicates\r\nand might not be appear on the Quillet item screen";

namespace {

// It is enough that one product of a colliding pair has a button. A product is returned once for
// each partner it collides with. The sort numbers are column positions: description, then SKU,
// then department.
constexpr const char16_t* kCollidingDescriptions =
    u"select d.DESCRIPTION, p1.SKU, p1.DESCRIPTION, p1.POS_DESC from TBL_PRODUCTS p1 "
    u"join TBL_DEPARTMENTS d on d.DEPT_ID = p1.DEPT_ID "
    u"join TBL_PRODUCTS p2 on p2.POS_DESC = p1.POS_DESC and p2.SID <> p1.SID "
    u"where p1.RESALE_ITEM = 'Y' and p1.IS_ACTIVE = 'Y' and p2.RESALE_ITEM = 'Y' "
    u"and p2.IS_ACTIVE = 'Y' and (p1.SID in (select SID from TBL_PRODUCT_GLYPHS) "
    u"or p2.SID in (select SID from TBL_PRODUCT_GLYPHS)) order by 4, 2, 1";

constexpr char16_t kBlank = u' ';
const std::u16string kGap = u"  ";
const std::u16string kLineEnd = u"\r\n";

// The widths are 30, 30 and 10, then a gap of two and 30 more, so the SKU ends at column 70 and
// the department starts at column 73.
std::u16string line(const std::u16string& description, const std::u16string& name,
                    const std::u16string& sku, const std::u16string& department) {
    // Only the product name is cut to its column; longer texts push the rest of the line right.
    return uUtils::rpad(description, 30, kBlank, false) + uUtils::rpad(name, 30, kBlank, true) +
           uUtils::lpad(sku, 10, kBlank, false) + kGap +
           uUtils::rpad(department, 30, kBlank, false);
}

} // namespace

std::vector<DuplicateRow> readDuplicateRows(dm_main::Tdm& dm) {
    auto& q1 = dm.q1;
    q1.close();
    q1.setSQL(kCollidingDescriptions);
    q1.open();
    std::vector<DuplicateRow> rows;
    while (!q1.eof()) {
        DuplicateRow row;
        // Fields are read by position because two selected columns are both named DESCRIPTION.
        row.department = q1.field(0).asText();
        row.sku = q1.field(1).asInteger();
        row.productName = q1.field(2).asText();
        row.posDescription = q1.field(3).asText();
        rows.push_back(std::move(row));
        q1.next();
    }
    // The query is left open here; its next user has to close it before setting another statement,
    // as this function does at its start.
    return rows;
}

std::u16string formatHeaderLine() {
    return line(u"POS Description", u"Product Name", u"SKU", u"Department");
}

std::u16string formatRowLine(const DuplicateRow& row) {
    return line(row.posDescription, row.productName, uUtils::its(row.sku), row.department);
}

std::u16string formatReport(const std::vector<DuplicateRow>& rows) {
    // The header keeps its own line end, so an empty line follows it.
    std::u16string text = formatHeaderLine() + kLineEnd + kLineEnd;
    for (const auto& row : rows)
        text += formatRowLine(row) + kLineEnd;
    return text;
}

std::optional<std::u16string> duplicateReport(dm_main::Tdm& dm) {
    const auto rows = readDuplicateRows(dm);
    if (rows.empty())
        return std::nullopt;
    return formatReport(rows);
}

} // namespace app

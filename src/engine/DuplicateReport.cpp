/*
 * Finds active resale products that share a POS description and lays them out as a fixed-width
 * table. readDuplicateRows runs the query and pushes each row into a sink; the text and the line
 * builder each write the header on their first row and give up the finished table through take().
 * duplicateReport joins the query to the text builder. All forms of the table go through
 * appendLine, so their columns agree.
 */
#include "engine/DuplicateReport.h"

#include "data/Query.h"
#include "data/Transaction.h"
#include "suite/uUtils.h"

#include <utility>

namespace engine {

const std::u16string kDuplicateReportCaption =
    u"The following products have duplicates\r\nand might not be appear on the Quillet item screen";

namespace {

// The self join gives one row per ordered pair, so a product is listed once for each partner. With
// A, B and C sharing a description and only A in TBL_PRODUCT_GLYPHS, A comes twice and B and C
// once each; the pair B and C drops out. Rows are sorted by POS description, SKU, then department.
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

void appendLine(std::u16string& text, const std::u16string& description, const std::u16string& name,
                const std::u16string& sku, const std::u16string& department) {
    // Only the product name is cut to its column; longer texts push the rest of the line right.
    text += uUtils::rpad(description, 30, kBlank, false);
    text += uUtils::rpad(name, 30, kBlank, true);
    // When the texts fit, the SKU ends at column 70 (30 + 30 + 10) and the department starts at
    // column 73, after the gap.
    text += uUtils::lpad(sku, 10, kBlank, false);
    text += kGap;
    text += uUtils::rpad(department, 30, kBlank, false);
}

void appendHeader(std::u16string& text) {
    appendLine(text, u"POS Description", u"Product Name", u"SKU", u"Department");
    // The header keeps its own line end, so an empty line follows it.
    text += kLineEnd;
    text += kLineEnd;
}

void appendRow(std::u16string& text, const DuplicateRow& row) {
    appendLine(text, row.posDescription, row.productName, uUtils::its(row.sku), row.department);
    text += kLineEnd;
}

} // namespace

bool readDuplicateRows(data::Transaction& transaction, const DuplicateRowSink& sink) {
    // Read once, in order: each row comes from the server as the loop reaches it, none is kept.
    data::Query rows(transaction);
    rows.setForwardOnly(true);
    rows.setSQL(kCollidingDescriptions);
    rows.open();
    // Taken before the loop, which ends only once eof() is true.
    const bool any = !rows.eof();
    // One object is refilled for every row, so a sink that wants to keep a row must copy it.
    DuplicateRow row;
    for (; !rows.eof(); rows.next()) {
        // The field numbers follow the select list of kCollidingDescriptions; change both
        // together.
        row.department = rows.field(0).asText();
        row.sku = rows.field(1).asInteger();
        row.productName = rows.field(2).asText();
        row.posDescription = rows.field(3).asText();
        sink(row);
    }
    return any;
}

std::u16string formatHeaderLine() {
    std::u16string text;
    appendLine(text, u"POS Description", u"Product Name", u"SKU", u"Department");
    return text;
}

std::u16string formatRowLine(const DuplicateRow& row) {
    std::u16string text;
    appendLine(text, row.posDescription, row.productName, uUtils::its(row.sku), row.department);
    return text;
}

// An empty list still gives the header here, unlike the builders below, which give nothing.
std::u16string formatReport(const std::vector<DuplicateRow>& rows) {
    std::u16string text;
    appendHeader(text);
    for (const auto& row : rows)
        appendRow(text, row);
    return text;
}

void DuplicateReportText::add(const DuplicateRow& row) {
    if (fText.empty())
        appendHeader(fText);
    appendRow(fText, row);
}

std::optional<std::u16string> DuplicateReportText::take() {
    if (fText.empty())
        return std::nullopt;
    // Leaves the text empty, so a later add() starts a new table with its own header.
    return std::exchange(fText, {});
}

void DuplicateReportLines::add(const DuplicateRow& row) {
    if (fLines.empty()) {
        fLines.append(formatHeaderLine());
        fLines.append(u"");
    }
    fLines.append(formatRowLine(row));
}

std::optional<platform::TextLines> DuplicateReportLines::take() {
    if (fLines.empty())
        return std::nullopt;
    fLines.append(u"");
    return std::exchange(fLines, {});
}

std::optional<std::u16string> duplicateReport(data::Transaction& transaction) {
    DuplicateReportText text;
    readDuplicateRows(transaction, [&](const DuplicateRow& row) { text.add(row); });
    return text.take();
}

} // namespace engine

#include "convert/ConvertReport.h"

#include "platform/TextConv.h"

namespace convert {

std::string csvField(std::string_view text, char separator) {
    // A spreadsheet reads a cell beginning with one of these as a formula (after a tab or carriage
    // return it skips); the apostrophe makes it text there (shown, as in the cell's own text, at
    // its start).
    const bool formulaLike =
        !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
    const char mustQuote[] = {separator, '"', '\r', '\n', '\0'};
    if (!formulaLike && text.find_first_of(mustQuote) == std::string_view::npos)
        return std::string(text);
    std::string out = formulaLike ? "\"'" : "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string csvStart(const CsvStyle& style) {
    return style.byteOrderMark ? "\xEF\xBB\xBF" : "";
}

ReportLayout::ReportLayout(ReportFormat format, bool several, CsvStyle style)
    : fFormat(format), fSeveral(several), fStyle(style) {}

std::string ReportLayout::opening() const {
    if (fFormat != ReportFormat::Csv)
        return {};
    // Columns in the order of the window's table; the product name is not cut to a width here.
    const char sep = fStyle.separator;
    std::string out = csvStart(fStyle);
    if (fSeveral)
        out += std::string("Database") + sep;
    return out + "POS Description" + sep + "Product Name" + sep + "SKU" + sep + "Department" +
           kRecordEnd;
}

std::string ReportLayout::databaseStart(const std::string& database, bool anyRows,
                                        bool afterOther) const {
    // A database without colliding descriptions gives nothing in the table.
    if (fFormat == ReportFormat::Csv || !anyRows)
        return {};
    std::string out;
    if (fSeveral)
        out = (afterOther ? kRecordEnd : std::string()) + "Database " + database + kRecordEnd;
    return out + platform::toUtf8(engine::formatReport({}));
}

std::string ReportLayout::row(const std::string& database, const engine::DuplicateRow& row) const {
    if (fFormat != ReportFormat::Csv)
        return platform::toUtf8(engine::formatRowLine(row)) + kRecordEnd;
    const char sep = fStyle.separator;
    const auto field = [sep](const std::u16string& text) {
        return csvField(platform::toUtf8(text), sep);
    };
    std::string out = fSeveral ? csvField(database, sep) + sep : std::string();
    return out + field(row.posDescription) + sep + field(row.productName) + sep +
           std::to_string(row.sku) + sep + field(row.department) + kRecordEnd;
}

namespace {

std::string wholeReport(const std::vector<DatabaseReport>& reports, const ReportLayout& layout) {
    std::string out = layout.opening();
    bool anyBefore = false;
    for (const auto& report : reports) {
        out += layout.databaseStart(report.database, !report.rows.empty(), anyBefore);
        for (const auto& row : report.rows)
            out += layout.row(report.database, row);
        anyBefore = anyBefore || !report.rows.empty();
    }
    return out;
}

} // namespace

std::string csvReport(const std::vector<DatabaseReport>& reports, bool databaseColumn,
                      const CsvStyle& style) {
    return wholeReport(reports, ReportLayout(ReportFormat::Csv, databaseColumn, style));
}

std::string textReport(const std::vector<DatabaseReport>& reports, bool titled) {
    return wholeReport(reports, ReportLayout(ReportFormat::Text, titled));
}

} // namespace convert

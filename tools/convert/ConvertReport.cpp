#include "ConvertReport.h"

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

std::string csvReport(const std::vector<DatabaseReport>& reports, bool databaseColumn,
                      const CsvStyle& style) {
    const char sep = style.separator;
    const auto field = [sep](const std::u16string& text) {
        return csvField(platform::toUtf8(text), sep);
    };
    // Columns in the order of the window's table; the product name is not cut to a width here.
    std::string out = csvStart(style);
    if (databaseColumn)
        out += std::string("Database") + sep;
    out += std::string("POS Description") + sep + "Product Name" + sep + "SKU" + sep +
           "Department" + kRecordEnd;
    for (const auto& report : reports) {
        for (const auto& row : report.rows) {
            if (databaseColumn)
                out += csvField(report.database, sep) + sep;
            out += field(row.posDescription) + sep + field(row.productName) + sep +
                   std::to_string(row.sku) + sep + field(row.department) + kRecordEnd;
        }
    }
    return out;
}

std::string textReport(const std::vector<DatabaseReport>& reports, bool titled) {
    std::string out;
    for (const auto& report : reports) {
        if (report.rows.empty())
            continue;
        if (titled) {
            if (!out.empty())
                out += kRecordEnd;
            out += "Database " + report.database + kRecordEnd;
        }
        out += platform::toUtf8(engine::formatReport(report.rows));
    }
    return out;
}

std::string formatReport(const std::vector<DatabaseReport>& reports, ReportFormat format,
                         bool several, const CsvStyle& style) {
    return format == ReportFormat::Csv ? csvReport(reports, several, style)
                                       : textReport(reports, several);
}

} // namespace convert

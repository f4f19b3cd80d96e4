#include "ConvertReport.h"

#include "platform/TextConv.h"

namespace convert {

namespace {
const std::string kRecordEnd = "\r\n";
}

std::string csvField(std::string_view text) {
    // A spreadsheet reads a cell beginning with one of these as a formula; the apostrophe makes it
    // text there (shown, as in the cell's own text, at its start).
    const bool formulaLike =
        !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
    if (!formulaLike && text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = formulaLike ? "\"'" : "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string csvReport(const std::vector<DatabaseReport>& reports, bool databaseColumn) {
    // Columns in the order of the window's table; the product name is not cut to a width here.
    std::string out = std::string(databaseColumn ? "Database," : "") +
                      "POS Description,Product Name,SKU,Department" + kRecordEnd;
    for (const auto& report : reports) {
        for (const auto& row : report.rows) {
            if (databaseColumn)
                out += csvField(report.database) + ",";
            out += csvField(platform::toUtf8(row.posDescription)) + "," +
                   csvField(platform::toUtf8(row.productName)) + "," + std::to_string(row.sku) +
                   "," + csvField(platform::toUtf8(row.department)) + kRecordEnd;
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
        out += platform::toUtf8(app::formatReport(report.rows));
    }
    return out;
}

std::string formatReport(const std::vector<DatabaseReport>& reports, ReportFormat format,
                         bool several) {
    return format == ReportFormat::Csv ? csvReport(reports, several) : textReport(reports, several);
}

} // namespace convert

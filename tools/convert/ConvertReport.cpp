#include "ConvertReport.h"

#include "platform/TextConv.h"

namespace convert {

namespace {
const std::string kRecordEnd = "\r\n";
}

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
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

#pragma once

#include "convert/ConvertOptions.h"
#include "engine/DuplicateReport.h"

#include <string>
#include <string_view>
#include <vector>

// The duplicate description report as the converter writes it.
namespace convert {

// The colliding descriptions of one database.
struct DatabaseReport {
    std::string database; // UTF-8; the name shown with --all
    std::vector<engine::DuplicateRow> rows;
};

// The end of every record of the converter's CSV output and of every line of its text report.
inline const std::string kRecordEnd = "\r\n";

// How CSV output is written for the spreadsheet that reads it.
struct CsvStyle {
    char separator = ',';
    bool byteOrderMark = false; // a UTF-8 byte-order mark in front of the first record
};

// One CSV field (RFC 4180): quoted when it holds the separator, a quote, CR or LF (quotes
// doubled inside), as it is otherwise. A text beginning with "=", "+", "-", "@", a tab or a
// carriage return is quoted with an apostrophe in front, so that a spreadsheet shows it as text
// instead of running it as a formula.
std::string csvField(std::string_view text, char separator = ',');

// The start of a CSV document of the style: the byte-order mark when asked for.
std::string csvStart(const CsvStyle& style);

// The report as CSV: a header row, then one record per row, every record ending in CR LF.
// With databaseColumn, a first column names each row's database.
std::string csvReport(const std::vector<DatabaseReport>& reports, bool databaseColumn,
                      const CsvStyle& style = {});

// The report as the window's fixed-width text (UTF-8, CR LF). A database without colliding
// descriptions gives nothing. With titled, each database's table is preceded by a line naming it.
std::string textReport(const std::vector<DatabaseReport>& reports, bool titled);

// The report's pieces as they are written while rows arrive, one database after the other: the
// whole report is opening() followed, for each database in turn, by its databaseStart() and its
// rows.
class ReportLayout {
public:
    ReportLayout(ReportFormat format, bool several, CsvStyle style = {});

    // What goes before everything (CSV: the header row).
    std::string opening() const;
    // What goes before a database's rows; afterOther: another database's rows came before.
    std::string databaseStart(const std::string& database, bool anyRows, bool afterOther) const;
    // One row as a line of the report.
    std::string row(const std::string& database, const engine::DuplicateRow& row) const;

private:
    ReportFormat fFormat;
    bool fSeveral;
    CsvStyle fStyle;
};

} // namespace convert

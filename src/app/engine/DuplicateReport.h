#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dm_main {
class Tdm;
}

namespace app {

// One product whose point-of-sale description collides with another's.
struct DuplicateRow {
    std::u16string department;
    int32_t sku = 0;
    std::u16string productName;
    std::u16string posDescription;
};

// Reads the colliding descriptions on the data module's first query, in report order.
std::vector<DuplicateRow> readDuplicateRows(dm_main::Tdm& dm);

// The fixed-width table: header line, an empty line, one line per row, every line ending CR LF.
std::u16string formatHeaderLine();
std::u16string formatRowLine(const DuplicateRow& row);
std::u16string formatReport(const std::vector<DuplicateRow>& rows);

// The report as the window shows it: nothing when no description collides.
std::optional<std::u16string> duplicateReport(dm_main::Tdm& dm);

extern const std::u16string kDuplicateReportCaption;

} // namespace app

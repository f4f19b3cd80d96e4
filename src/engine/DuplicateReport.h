#pragma once

#include "platform/TextLines.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace data {
class Transaction;
}

namespace engine {

// One product whose point-of-sale description collides with another's.
struct DuplicateRow {
    std::u16string department;
    int32_t sku = 0;
    std::u16string productName;
    std::u16string posDescription;
};

// Takes the report's rows one at a time, in report order.
using DuplicateRowSink = std::function<void(const DuplicateRow&)>;

// Reads the colliding descriptions inside the transaction, handing each row to the sink as it
// is read; nothing is kept. Returns whether there was any row.
bool readDuplicateRows(data::Transaction& transaction, const DuplicateRowSink& sink);

// The fixed-width table: header line, an empty line, one line per row, every line ending CR LF.
std::u16string formatHeaderLine();
std::u16string formatRowLine(const DuplicateRow& row);
std::u16string formatReport(const std::vector<DuplicateRow>& rows);

// The window's text, built as the rows arrive: one text, each row's line appended in place.
class DuplicateReportText {
public:
    void add(const DuplicateRow& row);
    bool empty() const { return fText.empty(); }
    // The whole table; nothing when no row arrived.
    std::optional<std::u16string> take();

private:
    std::u16string fText;
};

// The window's text as lines, built as the rows arrive and handed on once, moved, never copied:
// header line, an empty line, one line per row and the empty line after the last row's break.
class DuplicateReportLines {
public:
    void add(const DuplicateRow& row);
    // The whole table; nothing when no row arrived.
    std::optional<platform::TextLines> take();

private:
    platform::TextLines fLines;
};

// The report as the window shows it: nothing when no description collides.
std::optional<std::u16string> duplicateReport(data::Transaction& transaction);

extern const std::u16string kDuplicateReportCaption;

} // namespace engine

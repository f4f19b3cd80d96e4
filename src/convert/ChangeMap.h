#pragma once

#include "convert/ConvertReport.h"

#include "engine/ConversionRun.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace data {
class Transaction;
}

// The change map: what a run did to every glyph row, group and product, for the technician who
// must later find which old key became which new one (price labels, hot keys and other systems
// still name the old keys).
namespace convert {

enum class ChangeKind {
    RowRemoved,           // pass 1: a row of a repeated item key removed
    RowKept,              // pass 1: the row a repeated item key keeps (its till set to 0)
    GroupRenumbered,      // pass 2
    GroupLeft,            // pass 2: converted before
    ProductRekeyed,       // pass 3
    ProductLeftConverted, // pass 3: its key is converted already
    ProductLeftRepeated,  // pass 3: its description (letter case ignored) was re-keyed before
};

// One line of the map. Keys are the glyph row's item keys; for a group, its group numbers.
struct Change {
    ChangeKind kind = ChangeKind::RowRemoved;
    std::u16string oldKey;
    std::u16string newKey; // empty for a removed row; the old key for a row that keeps it
    std::optional<int32_t> group;
    std::optional<int32_t> till;
    std::optional<int64_t> product;
    std::u16string description;
};

// Whether a change is one of pass 1 (a row of a repeated key removed or kept), which the final
// level of the map (--changes-level final) leaves out.
bool isFirstPassChange(ChangeKind kind);

// A product's codes for the technician who looks it up elsewhere: its SKU and its standard
// barcode, as texts (a barcode keeps its leading zeros).
struct ProductCodes {
    std::string sku;
    std::string barcode;
};
using ProductCodeTable = std::unordered_map<int64_t, ProductCodes>;

// The codes of every product on a button, read in the run's own transaction in one statement
// before the run changes anything (a round trip, not one per product).
ProductCodeTable readProductCodes(data::Transaction& transaction);

Change repeatedKeyChange(const engine::GlyphRow& row, bool kept);
Change groupChange(int32_t group, const std::u16string& description, int32_t oldGroupNumber,
                   int32_t newGroupNumber);
Change groupLeftChange(int32_t group, const std::u16string& description);
Change rekeyChange(const engine::GlyphRow& row, const std::u16string& newKey);
Change productLeftChange(const engine::GlyphRow& row, engine::SkipReason reason);

// The words of the map's "Change" column.
std::string changeName(ChangeKind kind);

// The map is CSV (RFC 4180, UTF-8, every record ending in CR LF): this header row, then the
// lines of each database's run. A dry run's lines say "preview" in the "Run" column.
// The style's separator and byte-order mark as --csv-separator and --csv-bom ask.
std::string changeMapHeader(const CsvStyle& style = {});
// One change as a line of the map, as it is written while the run goes on; codes: its
// product's SKU and barcode (empty cells without).
std::string changeMapLine(const std::string& database, bool preview, const Change& change,
                          char separator = ',', const ProductCodes* codes = nullptr);

} // namespace convert

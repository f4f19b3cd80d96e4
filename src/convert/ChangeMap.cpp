/*
 * Turns what a conversion run does to rows, groups and products into Change records, and writes
 * those as CSV text. The builders fill a Change from a glyph row or from a group's numbers, and
 * changeMapLine renders one with its cells in the order in which changeMapHeader names the
 * columns, so the two must be altered together. The product codes take a separate path:
 * readProductCodes loads them into a table, from which the caller hands the matching entry to
 * changeMapLine. Keys and descriptions stay UTF-16 until they are written as UTF-8.
 */
#include "convert/ChangeMap.h"

#include "convert/ConvertReport.h"

#include "data/Query.h"
#include "data/Transaction.h"
#include "platform/TextConv.h"

namespace convert {

namespace {

// A missing value gives an empty cell, which keeps "no group" apart from group 0, written as "0".
template <class T>
std::string number(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string();
}

// Needs the line's own separator, since a key or description may contain that character.
std::string text(const std::u16string& value, char separator) {
    return csvField(platform::toUtf8(value), separator);
}

std::u16string numberText(int32_t value) {
    return platform::fromUtf8(std::to_string(value));
}

// Everything from the row is copied, so the Change stays valid after the row is gone. The caller
// passes newKey because it alone differs by kind: empty, the old key or a new one.
Change rowChange(ChangeKind kind, const engine::GlyphRow& row, std::u16string newKey) {
    Change c;
    c.kind = kind;
    c.oldKey = row.key;
    c.newKey = std::move(newKey);
    c.group = row.group;
    c.till = row.till;
    c.product = row.product;
    c.description = row.posDescription;
    return c;
}

// Every product that has a button, with its SKU and standard barcode (a barcode row may be
// missing: the shop's data need not name one that exists).
constexpr const char16_t* kProductCodes = u"select p.SID, p.SKU, b.BARCODE from TBL_PRODUCTS p "
                                          u"left join TBL_BARCODES b on b.BAR_ID = p.STANDARD_BAR "
                                          u"where p.SID in (select SID from TBL_PRODUCT_GLYPHS)";

} // namespace

bool isFirstPassChange(ChangeKind kind) {
    return kind == ChangeKind::RowRemoved || kind == ChangeKind::RowKept;
}

ProductCodeTable readProductCodes(data::Transaction& transaction) {
    data::Query query(transaction);
    query.setForwardOnly(true);
    query.setSQL(kProductCodes);
    ProductCodeTable codes;
    for (query.open(); !query.eof(); query.next()) {
        ProductCodes c;
        // A null code leaves its string empty. The left join makes BARCODE null when the product's
        // STANDARD_BAR matches no barcode row.
        if (!query.field(1).isNull())
            c.sku = platform::toUtf8(query.field(1).asText());
        if (!query.field(2).isNull())
            c.barcode = platform::toUtf8(query.field(2).asText());
        // emplace keeps the first entry of a SID, so a second row for the same product would
        // change nothing.
        codes.emplace(query.field(0).asLargeInt(), std::move(c));
    }
    query.close();
    return codes;
}

Change repeatedKeyChange(const engine::GlyphRow& row, bool kept) {
    return rowChange(kept ? ChangeKind::RowKept : ChangeKind::RowRemoved, row,
                     kept ? row.key : std::u16string());
}

// The numbers go into the key fields as text: a group renumbered from 5 to 12 has oldKey "5" and
// newKey "12". The group field holds the separate group argument; till and product stay unset and
// become empty cells.
Change groupChange(int32_t group, const std::u16string& description, int32_t oldGroupNumber,
                   int32_t newGroupNumber) {
    Change c;
    c.kind = ChangeKind::GroupRenumbered;
    c.oldKey = numberText(oldGroupNumber);
    c.newKey = numberText(newGroupNumber);
    c.group = group;
    c.description = description;
    return c;
}

// Takes no group numbers, so both key cells of this line stay empty and the group is found by its
// group field and description.
Change groupLeftChange(int32_t group, const std::u16string& description) {
    Change c;
    c.kind = ChangeKind::GroupLeft;
    c.group = group;
    c.description = description;
    return c;
}

Change rekeyChange(const engine::GlyphRow& row, const std::u16string& newKey) {
    return rowChange(ChangeKind::ProductRekeyed, row, newKey);
}

// Every reason other than AlreadyConverted is shown as a repeated description, so a further
// SkipReason would need a branch of its own here. Old and new key are both the row's key, as
// nothing was re-keyed.
Change productLeftChange(const engine::GlyphRow& row, engine::SkipReason reason) {
    return rowChange(reason == engine::SkipReason::AlreadyConverted
                         ? ChangeKind::ProductLeftConverted
                         : ChangeKind::ProductLeftRepeated,
                     row, row.key);
}

std::string changeName(ChangeKind kind) {
    // Without a default label, compilers that warn about unhandled enumerators can point out a
    // kind that has no text here. The empty string after the switch is reached only by a value
    // outside those listed.
    switch (kind) {
    case ChangeKind::RowRemoved:
        return "row of a repeated key removed";
    case ChangeKind::RowKept:
        return "row of a repeated key kept (till set to 0)";
    case ChangeKind::GroupRenumbered:
        return "group renumbered";
    case ChangeKind::GroupLeft:
        return "group left: converted before";
    case ChangeKind::ProductRekeyed:
        return "product re-keyed";
    case ChangeKind::ProductLeftConverted:
        return "product left: converted before";
    case ChangeKind::ProductLeftRepeated:
        return "product left: repeated description";
    }
    return {};
}

std::string changeMapHeader(const CsvStyle& style) {
    // SKU and Barcode came later: at the end, so that the columns before keep their places.
    const char* const names[] = {"Database",    "Run",   "Change", "Old key",
                                 "New key",     "Group", "Till",   "Product",
                                 "Description", "SKU",   "Barcode"};
    std::string header;
    // A separator goes before each name but the first, which is recognised by the header still
    // being empty.
    for (const char* name : names)
        header += (header.empty() ? std::string() : std::string(1, style.separator)) + name;
    return csvStart(style) + header + kRecordEnd;
}

std::string changeMapLine(const std::string& database, bool preview, const Change& c,
                          char separator, const ProductCodes* codes) {
    // Without codes the last two cells are empty but their separators are still written, so each
    // line has the same eleven cells as the header.
    const std::string sep(1, separator);
    return csvField(database, separator) + sep + (preview ? "preview" : "committed") + sep +
           csvField(changeName(c.kind), separator) + sep + text(c.oldKey, separator) + sep +
           text(c.newKey, separator) + sep + number(c.group) + sep + number(c.till) + sep +
           number(c.product) + sep + text(c.description, separator) + sep +
           (codes ? csvField(codes->sku, separator) : std::string()) + sep +
           (codes ? csvField(codes->barcode, separator) : std::string()) + kRecordEnd;
}

} // namespace convert

#pragma once

#include "data/dm_main.h"
#include "engine/ConversionRun.h"
#include "testsupport/FirebirdDb.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Records every progress caption, as the window shows it, and every change, in order.
class RecordingObserver : public engine::ConversionObserver {
public:
    void groupProgress(int row, int total, const std::u16string& description) override;
    void productProgress(int row, int total, const std::u16string& posDescription) override;
    void repeatedKeyRow(const engine::GlyphRow& row, bool kept) override;
    void groupConverted(int32_t group, const std::u16string& description, int32_t oldGroupNumber,
                        int32_t newGroupNumber) override;
    void groupSkipped(int32_t group, const std::u16string& description) override;
    void productRekeyed(const engine::GlyphRow& row, const std::u16string& newKey) override;
    void productSkipped(const engine::GlyphRow& row, engine::SkipReason reason) override;

    std::vector<std::string> groups;
    std::vector<std::string> products;
    // One line per change: "kept 500 till 2 group 0 sid 2", "group 1 Drinks 7 -> 101",
    // "rekeyed 11 -> P01101101 (Cola) group 1 till 4 sid 1", "skipped 12 repeated (COLA)".
    std::vector<std::string> changes;
};

// A product row of a fixture: SID, SKU and POS_DESC, and only what else a case is about:
// ProductRow(3, 3, "Broken").barcode(1), ProductRow(4, 4, "Soap").active("N").
struct ProductRow {
    ProductRow(int sid, int sku, std::string posDesc) // "null" gives a null description
        : sid(sid), sku(sku), posDesc(std::move(posDesc)) {}
    ProductRow& active(std::string flag) { return set(isActive, std::move(flag)); }
    ProductRow& resale(std::string flag) { return set(resaleItem, std::move(flag)); }
    // The standard barcode's BAR_ID; there need not be such a barcode row.
    ProductRow& barcode(int barId) { return set(standardBar, std::to_string(barId)); }
    ProductRow& department(int deptId) {
        dept = deptId;
        return *this;
    }
    ProductRow& named(std::string text) { return set(name, std::move(text)); }

    int sid;
    int sku;
    std::string posDesc;
    std::string isActive = "Y";
    std::string resaleItem = "Y";
    std::string standardBar = "null";
    int dept = 1;
    std::string name; // "" gives "Product <sid>"

private:
    ProductRow& set(std::string& field, std::string value) {
        field = std::move(value);
        return *this;
    }
};

// A fresh shop database on the embedded engine with a data module connected to it.
class ShopDb {
public:
    ShopDb();
    ~ShopDb();
    ShopDb(const ShopDb&) = delete;
    ShopDb& operator=(const ShopDb&) = delete;

    void exec(const std::string& sql);
    Rows rows(const std::string& sql);
    // Every row of the five tables, for all-or-nothing comparisons.
    Rows snapshot();

    // Adds rows; texts are quoted, "null" gives a null.
    void group(int id, const std::string& description, const std::string& glyph = "G");
    void product(const ProductRow& p);
    void glyph(const std::string& button, int till, int group, int sid);
    void barcode(int id, const std::string& value);
    void department(int id, const std::string& description);

    // Runs the conversion as every front end does (its own transaction, committed).
    engine::ConversionSummary convert(RecordingObserver* observer = nullptr);
    // The duplicate description report as the window shows it.
    std::optional<std::u16string> duplicateReport();
    // Runs it and expects a failure: returns its message after rolling back.
    std::string convertExpectingFailure();

    dm_main::Tdm& dm() { return *fDm; }
    std::string path() const;

private:
    FirebirdDb fDb;
    std::unique_ptr<dm_main::Tdm> fDm;
};

std::string quoted(const std::string& text);

} // namespace testsupport

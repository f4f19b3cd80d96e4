#include "support/ShopDb.h"

#include "data/Transaction.h"
#include "platform/TextConv.h"

#include <stdexcept>

namespace testsupport {

using platform::toUtf8;

void RecordingObserver::groupProgress(int row, int total, const std::u16string& description) {
    groups.push_back(toUtf8(app::groupCaption(row, total, description)));
}

void RecordingObserver::productProgress(int row, int total, const std::u16string& posDescription) {
    products.push_back(toUtf8(app::productCaption(row, total, posDescription)));
}

void RecordingObserver::repeatedKeyRow(const app::GlyphRow& row, bool kept) {
    changes.push_back(std::string(kept ? "kept " : "removed ") + toUtf8(row.key) + " till " +
                      std::to_string(row.till) + " group " + std::to_string(row.group) + " sid " +
                      std::to_string(row.product));
}

void RecordingObserver::groupConverted(int32_t group, const std::u16string& description,
                                       int32_t oldGroupNumber, int32_t newGroupNumber) {
    changes.push_back("group " + std::to_string(group) + " " + toUtf8(description) + " " +
                      std::to_string(oldGroupNumber) + " -> " + std::to_string(newGroupNumber));
}

void RecordingObserver::groupSkipped(int32_t group, const std::u16string& description) {
    changes.push_back("group " + std::to_string(group) + " " + toUtf8(description) + " skipped");
}

void RecordingObserver::productRekeyed(const app::GlyphRow& row, const std::u16string& newKey) {
    changes.push_back("rekeyed " + toUtf8(row.key) + " -> " + toUtf8(newKey) + " (" +
                      toUtf8(row.posDescription) + ") group " + std::to_string(row.group) +
                      " till " + std::to_string(row.till) + " sid " + std::to_string(row.product));
}

void RecordingObserver::productSkipped(const app::GlyphRow& row, app::SkipReason reason) {
    changes.push_back(
        "skipped " + toUtf8(row.key) +
        (reason == app::SkipReason::RepeatedDescription ? " repeated (" : " converted (") +
        toUtf8(row.posDescription) + ")");
}

std::string quoted(const std::string& text) {
    if (text == "null")
        return "null";
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

ShopDb::ShopDb() : fDb("shop"), fDm(std::make_unique<dm_main::Tdm>()) {
    fDm->conx.setParam(u"Database", fDb.location());
}

ShopDb::~ShopDb() {
    fDm->conx.close();
    fDb.disconnect();
}

std::string ShopDb::path() const {
    return fDb.path().string();
}

void ShopDb::exec(const std::string& sql) {
    fDb.exec(sql);
}

Rows ShopDb::rows(const std::string& sql) {
    return fDb.rows(sql);
}

Rows ShopDb::snapshot() {
    Rows all;
    const std::pair<const char*, const char*> tables[] = {{"TBL_PRODUCT_GLYPHS", "GLYPH_ID"},
                                                          {"TBL_PRODUCT_GROUPS", "PRODUCT_GROUP"},
                                                          {"TBL_PRODUCTS", "SID"},
                                                          {"TBL_BARCODES", "BAR_ID"},
                                                          {"TBL_DEPARTMENTS", "DEPT_ID"}};
    for (const auto& [table, key] : tables) {
        for (auto& row : fDb.table(table, key)) {
            row.insert(row.begin(), table);
            all.push_back(std::move(row));
        }
    }
    return all;
}

void ShopDb::group(int id, const std::string& description, const std::string& glyph) {
    exec("insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) values (" +
         std::to_string(id) + ", " + quoted(description) + ", " + quoted(glyph) + ")");
}

void ShopDb::product(int sid, int sku, const std::string& posDesc, const std::string& active,
                     const std::string& resale, const std::string& standardBar, int dept,
                     const std::string& name) {
    exec("insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DESCRIPTION, IS_ACTIVE, RESALE_ITEM, "
         "STANDARD_BAR, DEPT_ID) values (" +
         std::to_string(sid) + ", " + std::to_string(sku) + ", " + quoted(posDesc) + ", " +
         quoted(name.empty() ? "Product " + std::to_string(sid) : name) + ", " + quoted(active) +
         ", " + quoted(resale) + ", " + standardBar + ", " + std::to_string(dept) + ")");
}

void ShopDb::glyph(const std::string& button, int till, int group, int sid) {
    exec("insert into TBL_PRODUCT_GLYPHS (BUTTON, TILL_ID, PRODUCT_GROUP, SID) values (" +
         quoted(button) + ", " + std::to_string(till) + ", " + std::to_string(group) + ", " +
         std::to_string(sid) + ")");
}

void ShopDb::barcode(int id, const std::string& value) {
    exec("insert into TBL_BARCODES (BAR_ID, BARCODE) values (" + std::to_string(id) + ", " +
         quoted(value) + ")");
}

void ShopDb::department(int id, const std::string& description) {
    exec("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (" + std::to_string(id) + ", " +
         quoted(description) + ")");
}

app::ConversionSummary ShopDb::convert(RecordingObserver* observer) {
    RecordingObserver ignored;
    data::Transaction transaction(fDm->conx);
    return app::convertAndReport(transaction, observer ? *observer : ignored, app::RunMode::Convert,
                                 [](const app::DuplicateRow&) {})
        .summary;
}

std::optional<std::u16string> ShopDb::duplicateReport() {
    data::Transaction transaction(fDm->conx);
    return app::duplicateReport(transaction);
}

std::string ShopDb::convertExpectingFailure() {
    try {
        convert();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    throw std::runtime_error("the conversion was expected to fail but succeeded");
}

} // namespace testsupport

#include "support/ShopDb.h"

#include "data/Transaction.h"
#include "platform/TextConv.h"

#include <stdexcept>

namespace testsupport {

void RecordingObserver::groupProgress(const std::u16string& text) {
    groups.push_back(platform::toUtf8(text));
}

void RecordingObserver::productProgress(const std::u16string& text) {
    products.push_back(platform::toUtf8(text));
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
    app::ConversionRun run(*fDm, observer ? *observer : ignored);
    const auto summary = run.execute();
    transaction.commit();
    return summary;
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

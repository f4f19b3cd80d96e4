/*
 * Gives conversion tests a database to fill, convert and read back, and an observer that turns the
 * conversion's events into lines of text to compare. Two connections work on the same database:
 * the fixture methods and the reads go through fDb, while convert and duplicateReport use
 * transactions on the data module's connection. Each side therefore sees only what the other has
 * committed.
 */
#include "testsupport/ShopDb.h"

#include "testsupport/TableSnapshot.h"

#include "data/Transaction.h"
#include "platform/TextConv.h"

#include <stdexcept>

namespace testsupport {

using platform::toUtf8;

// The caption comes from the engine's own function, so the recorded text changes along with it.
void RecordingObserver::groupProgress(int row, int total, const std::u16string& description) {
    groups.push_back(toUtf8(engine::groupCaption(row, total, description)));
}

void RecordingObserver::productProgress(int row, int total, const std::u16string& posDescription) {
    products.push_back(toUtf8(engine::productCaption(row, total, posDescription)));
}

void RecordingObserver::repeatedKeyRow(const engine::GlyphRow& row, bool kept) {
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

void RecordingObserver::productRekeyed(const engine::GlyphRow& row, const std::u16string& newKey) {
    changes.push_back("rekeyed " + toUtf8(row.key) + " -> " + toUtf8(newKey) + " (" +
                      toUtf8(row.posDescription) + ") group " + std::to_string(row.group) +
                      " till " + std::to_string(row.till) + " sid " + std::to_string(row.product));
}

// Any reason other than RepeatedDescription is recorded as "converted".
void RecordingObserver::productSkipped(const engine::GlyphRow& row, engine::SkipReason reason) {
    changes.push_back(
        "skipped " + toUtf8(row.key) +
        (reason == engine::SkipReason::RepeatedDescription ? " repeated (" : " converted (") +
        toUtf8(row.posDescription) + ")");
}

// Makes an SQL literal by doubling each single quote: O'Neil becomes 'O''Neil'. The exact text
// null gives an SQL null instead, so a fixture cannot store that word as a text.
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

// fDb is declared before fDm, so the database location exists by the time the data module's
// connection is given it.
ShopDb::ShopDb() : fDb("shop"), fDm(std::make_unique<dm_main::Tdm>()) {
    fDm->conx.setParam(u"Database", fDb.location());
}

// Both connections are closed while both members are still alive; the members then go in reverse
// order, fDm before fDb.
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

// Reads through fDb's connection, not the one the conversion runs on, so changes the conversion
// has not committed do not appear.
Rows ShopDb::snapshot() {
    return snapshotTables(fDb.connection());
}

void ShopDb::group(int id, const std::string& description, const std::string& glyph) {
    exec("insert into TBL_PRODUCT_GROUPS (PRODUCT_GROUP, DESCRIPTION, GLYPH) values (" +
         std::to_string(id) + ", " + quoted(description) + ", " + quoted(glyph) + ")");
}

void ShopDb::product(const ProductRow& p) {
    // standardBar goes in without quotes because it already holds either null or the digits made
    // by barcode(). The flags pass through quoted(), so active("null") stores a null. An empty
    // name is filled from the SID: 3 gives "Product 3".
    exec("insert into TBL_PRODUCTS (SID, SKU, POS_DESC, DESCRIPTION, IS_ACTIVE, RESALE_ITEM, "
         "STANDARD_BAR, DEPT_ID) values (" +
         std::to_string(p.sid) + ", " + std::to_string(p.sku) + ", " + quoted(p.posDesc) + ", " +
         quoted(p.name.empty() ? "Product " + std::to_string(p.sid) : p.name) + ", " +
         quoted(p.isActive) + ", " + quoted(p.resaleItem) + ", " + p.standardBar + ", " +
         std::to_string(p.dept) + ")");
}

void ShopDb::glyph(const std::string& button, int till, int group, int sid) {
    // GLYPH_ID, the key that snapshots sort this table by, is not named here and is left to the
    // database.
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

engine::ConversionSummary ShopDb::convert(RecordingObserver* observer) {
    // The engine takes its observer by reference, so this one receives the events when the caller
    // passes none.
    RecordingObserver ignored;
    // Being local, the transaction object is gone once convert returns or throws.
    data::Transaction transaction(fDm->conx);
    return engine::convertAndReport(transaction, observer ? *observer : ignored,
                                    engine::RunMode::Convert, [](const engine::DuplicateRow&) {})
        .summary;
}

std::optional<std::u16string> ShopDb::duplicateReport() {
    data::Transaction transaction(fDm->conx);
    return engine::duplicateReport(transaction);
}

// By the time the handler runs, convert's transaction object has been destroyed, so a caller can
// go on to compare snapshots. An exception not derived from std::exception passes through to the
// test.
std::string ShopDb::convertExpectingFailure() {
    try {
        convert();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    // This stands outside the try block; inside it, the handler would return this message as if it
    // were the expected failure.
    throw std::runtime_error("the conversion was expected to fail but succeeded");
}

} // namespace testsupport

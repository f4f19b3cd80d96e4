#pragma once

#include "app/engine/ConversionRun.h"
#include "data/dm_main.h"
#include "support/FirebirdDb.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Records every progress text in order.
class RecordingObserver : public app::ConversionObserver {
public:
    void groupProgress(const std::u16string& text) override;
    void productProgress(const std::u16string& text) override;
    std::vector<std::string> groups;
    std::vector<std::string> products;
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
    void product(int sid, int sku, const std::string& posDesc, const std::string& active = "Y",
                 const std::string& resale = "Y", const std::string& standardBar = "null",
                 int dept = 1, const std::string& name = "");
    void glyph(const std::string& button, int till, int group, int sid);
    void barcode(int id, const std::string& value);
    void department(int id, const std::string& description);

    // Runs the conversion in its own transaction and commits it.
    app::ConversionSummary convert(RecordingObserver* observer = nullptr);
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

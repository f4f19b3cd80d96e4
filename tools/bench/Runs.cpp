/*
 * Makes the benchmark's stores, converts one through the program's own engine and turns measured
 * figures into table text. A preset from the fixed list decides how a store is filled, and the
 * finished database file is then reached by its location string alone. A conversion is either run
 * whole with its report, or run under an observer that writes each change to a plan and is then
 * rolled back, so a plan needs a store that already exists. Failures to write a plan, or a report
 * that disagrees with its rows, come out as exceptions.
 */
#include "Runs.h"

#include "Replay.h"
#include "data/Connection.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "engine/ConversionRun.h"
#include "engine/DuplicateReport.h"
#include "platform/TextConv.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

// A store whose duplicate description report is large: half the products share their
// description with 29 others.
StorePreset reportHeavy(std::string name, int products, int groups) {
    StorePreset preset;
    preset.name = std::move(name);
    preset.what = std::to_string(products) + " products in " + std::to_string(groups) +
                  " groups on 2 tills, extra columns, half the descriptions shared by 30";
    preset.options.products = products;
    preset.options.groups = groups;
    preset.options.tills = 2;
    preset.options.sharedShare = 0.5;
    preset.options.sharedSize = 30;
    preset.options.seed = 7;
    preset.extras.wideColumns = true;
    return preset;
}

class Quiet : public engine::ConversionObserver {
public:
    void groupProgress(int, int, const std::u16string&) override {}
    void productProgress(int, int, const std::u16string&) override {}
};

// Each callback writes its line at once, so the plan's order is the order in which the engine
// reports its changes. The stream is held by reference and must outlive the recorder.
class PlanRecorder : public engine::ConversionObserver {
public:
    explicit PlanRecorder(std::ofstream& out) : fOut(out) {}
    void groupProgress(int, int, const std::u16string&) override {}
    void productProgress(int, int, const std::u16string&) override {}
    void groupConverted(int32_t group, const std::u16string&, int32_t,
                        int32_t newGroupNumber) override {
        fOut << planGroupLine(group, newGroupNumber);
    }
    void productRekeyed(const engine::GlyphRow& row, const std::u16string& newKey) override {
        fOut << planKeyLine(row.key, newKey);
    }

private:
    std::ofstream& fOut;
};

} // namespace

const std::vector<StorePreset>& storePresets() {
    // Built on the first call and constant afterwards, so the pointers findPreset hands out stay
    // valid until the program ends.
    static const std::vector<StorePreset> presets = [] {
        std::vector<StorePreset> list = {reportHeavy("2k", 2000, 20),
                                         reportHeavy("20k", 20000, 100),
                                         reportHeavy("100k", 100000, 500)};
        // The same products and groups as the 20k store, so the two differ only in the pictures.
        StorePreset pictures = reportHeavy("pictures", 20000, 100);
        pictures.what += ", a picture of 2-6 KB on every button";
        pictures.extras.pictureBytes = 4096;
        list.push_back(pictures);
        StorePreset demo;
        demo.name = "sample";
        demo.what = "the demo shop (vellicor-shopgen without --large), as a chain's small shops";
        // The default options stay unread for this preset: generateStore fills the demo shop
        // without them, though it still applies the extras.
        demo.demoShop = true;
        list.push_back(demo);
        return list;
    }();
    return presets;
}

const StorePreset* findPreset(const std::string& name) {
    for (const auto& preset : storePresets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}

shopgen::Counts generateStore(const StorePreset& preset, const std::filesystem::path& file,
                              bool forcedWrites) {
    data::Connection creator;
    shopgen::createShopDatabase(creator, platform::fromUtf8(file.string()));
    // The counts come from the fill alone; what addExtras does afterwards is not reflected in
    // them.
    const auto counts = preset.demoShop ? shopgen::fillSample(creator)
                                        : shopgen::fillLarge(creator, preset.options);
    shopgen::addExtras(creator, preset.extras);
    if (forcedWrites)
        shopgen::finishShopDatabase(creator);
    else
        creator.close(); // created without synchronous writes, it stays so
    return counts;
}

int64_t vellicorRun(const std::string& location) {
    dm_main::Tdm dm;
    dm.openDatabase(platform::fromUtf8(location), platform::fromUtf8(location));
    Quiet quiet;
    // As the window runs it: the report's text built as its rows arrive.
    engine::DuplicateReportText text;
    int64_t rows = 0;
    {
        // The block ends the transaction's life before the data module that owns its connection is
        // shut down.
        data::Transaction transaction(dm.conx);
        engine::convertAndReport(transaction, quiet, engine::RunMode::Convert,
                                 [&](const engine::DuplicateRow& row) {
                                     // Counted apart from the text, so that the two can be checked
                                     // against each other below.
                                     ++rows;
                                     text.add(row);
                                 });
    }
    const auto report = text.take();
    if (report && reportRowsOf(std::count(report->begin(), report->end(), u'\n')) != rows)
        throw std::runtime_error("the report's text does not hold one line per row");
    dm.DataModuleDestroy();
    return rows;
}

int64_t reportRowsOf(std::size_t lineEnds) {
    constexpr std::size_t kHeadLines = 2;
    // The comparison comes before the subtraction because the count is unsigned: 1 - 2 would wrap
    // to a huge number. Seven line ends give 5 rows; none give 0.
    return lineEnds < kHeadLines ? 0 : static_cast<int64_t>(lineEnds - kHeadLines);
}

void recordPlan(const std::string& location, const std::filesystem::path& plan) {
    // Opened before the database, so an unwritable path fails before any conversion work; an older
    // plan is emptied.
    std::ofstream out(plan, std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + plan.string());
    dm_main::Tdm dm;
    dm.openDatabase(platform::fromUtf8(location), platform::fromUtf8(location));
    PlanRecorder recorder(out);
    {
        data::Transaction transaction(dm.conx);
        engine::ConversionRun run(transaction, recorder);
        run.execute();
        transaction.rollback();
    }
    dm.DataModuleDestroy();
    // Closing flushes the buffer, so the check after it also catches writes that failed late, such
    // as on a full disk.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + plan.string());
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For 1, 2, 3, 4 mid is 2, and the result is (2 + 3) / 2 = 2.5; for 1, 2, 3 mid is 1, and the
    // result is 2.
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string seconds(double value) {
    char text[32];
    // The unrounded value picks the format: 12.34 gives "12.3 s", but 9.996 gives "10.00 s".
    std::snprintf(text, sizeof text, value < 10 ? "%.2f s" : "%.1f s", value);
    return text;
}

std::string mebibytes(double kibibytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MiB", kibibytes / 1024);
    return text;
}

std::string ratio(double value, double floor) {
    // A floor of 0, which is also the median of no values, has no ratio and would divide by zero.
    if (floor <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", value / floor);
    return text;
}

} // namespace bench

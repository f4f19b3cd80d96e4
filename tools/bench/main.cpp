// Measures the conversion on a generated store, embedded: generation, pass 1, passes 2 and 3,
// then passes 2 and 3 with the commit and the duplicate description report, with wall times.

#include "ShopGen.h"
#include "app/engine/ConversionRun.h"
#include "app/engine/DuplicateReport.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "platform/TextConv.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Notes when pass 1 ends (the first group caption) and counts the captions.
class Timing : public app::ConversionObserver {
public:
    void groupProgress(int, int, const std::u16string&) override {
        if (groups++ == 0)
            firstGroup = Clock::now();
    }
    void productProgress(int, int, const std::u16string&) override { ++products; }
    long groups = 0;
    long products = 0;
    Clock::time_point firstGroup{};
};

int usage() {
    std::fprintf(stderr,
                 "usage: vellicor-bench [--products N] [--groups N] [--tills N] [--collide SHARE]\n"
                 "                      [--seed N] [--folder DIR]\n"
                 "Generates a store in DIR (default: a new temporary folder, removed afterwards),\n"
                 "converts it on the embedded engine and prints the time of each step.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    shopgen::Options options;
    options.products = 100000;
    options.groups = 200;
    std::filesystem::path folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        if (arg == "--products")
            options.products = std::atoi(value);
        else if (arg == "--groups")
            options.groups = std::atoi(value);
        else if (arg == "--tills")
            options.tills = std::atoi(value);
        else if (arg == "--collide")
            options.collideShare = std::atof(value);
        else if (arg == "--seed")
            options.seed = static_cast<unsigned>(std::atoi(value));
        else if (arg == "--folder")
            folder = value;
        else
            return usage();
    }
    const bool temporary = folder.empty();
    if (temporary)
        folder = std::filesystem::temp_directory_path() /
                 ("vellicor-bench-" +
                  std::to_string(std::chrono::system_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "bench.fdb";
    std::filesystem::remove(file);

    try {
        auto start = Clock::now();
        {
            data::Connection creator;
            shopgen::createShopDatabase(creator, platform::fromUtf8(file.string()));
            const auto counts = shopgen::fillLarge(creator, options);
            shopgen::finishShopDatabase(creator);
            std::printf("store: %d groups, %d products, %d glyph rows, %d barcodes\n",
                        counts.groups, counts.products, counts.glyphs, counts.barcodes);
        }
        std::printf("generate      %8.2f s\n", secondsSince(start));

        dm_main::Tdm dm;
        dm.conx.setParam(u"Database", platform::fromUtf8(file.string()));
        dm.conx.open();
        Timing timing;
        start = Clock::now();
        data::Transaction transaction(dm.conx);
        app::DuplicateReportText report;
        std::size_t reportRows = 0;
        const auto summary = app::convertAndReport(transaction, timing, app::RunMode::Convert,
                                                   [&](const app::DuplicateRow& row) {
                                                       ++reportRows;
                                                       report.add(row);
                                                   })
                                 .summary;
        const double pass1 = std::chrono::duration<double>(timing.firstGroup - start).count();
        const double rest = secondsSince(timing.firstGroup);
        const std::size_t characters = report.take().value_or(std::u16string()).size();
        std::printf("pass 1        %8.2f s  (%d rows deleted, %d kept)\n", pass1,
                    summary.duplicateRowsDeleted, summary.duplicateKeysKept);
        std::printf("passes 2, 3, commit and report %8.2f s  (%d groups, %d products re-keyed, "
                    "%d repeated descriptions, %ld product captions; report %zu rows, %zu "
                    "characters)\n",
                    rest, summary.groupsConverted, summary.productsRekeyed,
                    summary.productsRepeatedDescription, timing.products, reportRows, characters);
        std::printf("run in total  %8.2f s\n", secondsSince(start));
        dm.conx.close();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vellicor-bench: %s\n", failure.what());
        if (temporary)
            std::filesystem::remove_all(folder);
        return 1;
    }
    if (temporary)
        std::filesystem::remove_all(folder);
    return 0;
}

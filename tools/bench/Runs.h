#pragma once

#include "ShopGen.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A store the benchmark generates: its name on the command line and what shopgen makes of it.
struct StorePreset {
    std::string name;
    std::string what;
    bool demoShop = false; // the demo shop; else a large store of these options
    shopgen::Options options;
    shopgen::Extras extras;
};
const std::vector<StorePreset>& storePresets();
const StorePreset* findPreset(const std::string& name);

// Creates the store as a new database file with the embedded engine, with synchronous writes
// as a shop's database has them, or without (the disk then counts for less in the figures).
shopgen::Counts generateStore(const StorePreset& preset, const std::filesystem::path& file,
                              bool forcedWrites = true);

// Vellicor's whole run through the program's own code: the data module opens the database,
// passes 1 to 3 run in one transaction, it commits, and the window's duplicate description
// report is built. Returns the report's row count.
int64_t vellicorRun(const std::string& location);

// The rows of a duplicate description report in the window's text form (the header and an empty
// line, then a line per row; no text at all without rows), from its count of line ends.
int64_t reportRowsOf(std::size_t lineEnds);

// The same conversion, rolled back, writing down in a plan file what it changes (for the
// replay).
void recordPlan(const std::string& location, const std::filesystem::path& plan);

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> values);

// "1.23 s", "123 MiB", "1.9x": the table's cells.
std::string seconds(double value);
std::string mebibytes(double kibibytes);
std::string ratio(double value, double floor);

} // namespace bench

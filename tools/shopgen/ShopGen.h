#pragma once

#include <limits>
#include <string>

namespace data {
class Connection;
}

namespace shopgen {

// What a generated store holds.
struct Counts {
    int departments = 0;
    int groups = 0;
    int products = 0;
    int barcodes = 0;
    int glyphs = 0;
};

// Product n of a large store has the SKU and the item key kKeyBase + n.
inline constexpr int kKeyBase = 100000;
// The most products a large store holds: every SKU stays an integer of the schema.
inline constexpr int kMaxProducts = std::numeric_limits<int>::max() - kKeyBase;

// Parameters of a large store for benchmarks.
struct Options {
    int groups = 50;
    int products = 10000;
    int tills = 3;               // every product has a button (one glyph row) on each till
    double collideShare = 0.05;  // products whose POS description repeats an earlier one
    double inactiveShare = 0.05; // inactive products
    double noBarcodeShare = 0.1; // products without a standard barcode
    // Products whose POS description is exactly that of others, in runs of sharedSize: each
    // appears sharedSize - 1 times in the duplicate description report.
    double sharedShare = 0.0;
    int sharedSize = 30;
    unsigned seed = 1;
};

// What a real suite's schema adds beside the columns the conversion reads.
struct Extras {
    bool wideColumns = false; // columns of many types on every table, filled on every row
    int pictureBytes = 0;     // on average, a picture BLOB of this many bytes on every button
};

// Creates a new database at location (a file path or "host/port:path") with the
// point-of-sale schema, as the connection user of the program's settings. Fails if the
// database cannot be created (for example, it exists). The database is created without
// synchronous writes, for a fast load: call finishShopDatabase when it is filled.
void createShopDatabase(data::Connection& connection, const std::u16string& location);

// Closes the connection and turns synchronous writes on again, as a shop's database has them.
void finishShopDatabase(data::Connection& connection);

// The demo shop: a handful of named groups, products on several tills, item keys held by
// several rows, descriptions colliding in letter case, inactive and non-resale products,
// products with and without barcodes, departments. Item keys are numeric texts.
Counts fillSample(data::Connection& connection);

// A large store by parameters, inserted with prepared statements in one transaction.
// The same options and seed give the same store.
Counts fillLarge(data::Connection& connection, const Options& options);

// Adds and fills the extra columns of a filled store.
void addExtras(data::Connection& connection, const Extras& extras);

} // namespace shopgen

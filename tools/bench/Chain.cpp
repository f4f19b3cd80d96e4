/*
 * Copies one database file into numbered shop files and writes a registry-style settings file that
 * lists them. prepareChain makes the copies, asks the caller's function how each is reached and
 * passes the finished list to writeDatabaseList. That function builds the whole key tree in memory
 * and opens the settings file only when the tree is complete.
 */
#include "Chain.h"

#include "platform/RegHiveFormat.h"
#include "platform/TextConv.h"
#include "suite/OrvoRegStore.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

namespace hive = platform::hive;

// The suite's database list, as the window and the converter read it.
constexpr std::u16string_view kDatabaseKey = u"Database";
constexpr std::u16string_view kListKey = u"List";
constexpr std::u16string_view kCurrentDatabase = u"DefaultDatabase";
constexpr std::u16string_view kServerPath = u"ServerPath";
constexpr std::u16string_view kLocalPath = u"LocalPath";

// Pads to two digits: 7 gives SHOP07, 12 gives SHOP12, and 100 simply grows to SHOP100. The 16
// bytes hold the four letters, the longest int (11 characters with its sign) and the closing zero.
std::string shopName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "SHOP%02d", number);
    return name;
}

// The key at the path below `at`, made with every key on the way when missing.
hive::HiveKey& keyBelow(hive::HiveKey& at, std::u16string_view path) {
    std::vector<std::u16string> names;
    if (!hive::splitKeyPath(path, names))
        throw std::logic_error("not a key path: " + platform::toUtf8(std::u16string(path)));
    hive::HiveKey* key = &at;
    bool created = false;
    // Each step goes down from the key the last one gave, so A\B ends at B, below A.
    for (const auto& name : names)
        key = &key->obtainSubKey(name, created);
    return *key;
}

void setText(hive::HiveKey& key, std::u16string_view name, const std::string& text) {
    key.setValue(name, {platform::regtype::Sz, platform::textToRegData(platform::fromUtf8(text))});
}

} // namespace

std::vector<ChainShop> prepareChain(const std::filesystem::path& store, int count,
                                    const std::filesystem::path& folder,
                                    const std::filesystem::path& settings,
                                    const LocationOf& locationOf) {
    std::filesystem::create_directories(folder);
    std::vector<ChainShop> shops;
    for (int number = 1; number <= count; ++number) {
        ChainShop shop;
        shop.name = shopName(number);
        shop.file = folder / (shop.name + ".fdb");
        // Copies left by an earlier run are replaced; without the option copy_file would fail on
        // them.
        std::filesystem::copy_file(store, shop.file,
                                   std::filesystem::copy_options::overwrite_existing);
        // The copy already exists when the caller's function gets its path.
        shop.location = locationOf(shop.file);
        shops.push_back(std::move(shop));
    }
    writeDatabaseList(settings, shops);
    return shops;
}

void writeDatabaseList(const std::filesystem::path& settings, const std::vector<ChainShop>& shops) {
    constexpr auto kRoot = platform::RootKey::LocalMachine;
    hive::HiveKey root(hive::rootName(kRoot));
    hive::HiveKey& database =
        keyBelow(root, std::u16string(suite::kOrvoBaseKey) + u"\\" + std::u16string(kDatabaseKey));
    // An empty list has no front(), so the current database is then left unset.
    if (!shops.empty())
        setText(database, kCurrentDatabase, shops.front().name);
    hive::HiveKey& list = keyBelow(database, kListKey);
    for (const auto& shop : shops) {
        hive::HiveKey& entry = keyBelow(list, platform::fromUtf8(shop.name));
        setText(entry, kServerPath, shop.location);
        setText(entry, kLocalPath, shop.file.string());
    }
    std::filesystem::create_directories(settings);
    const auto file = settings / (platform::toUtf8(hive::rootName(kRoot)) + ".reg");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << hive::formatHive(root, kRoot);
    // Closing flushes what is still buffered, so a late write error, such as a full disk, shows in
    // the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace bench

#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The store the chain is made of: the demo shop, as a chain's small shops are.
inline constexpr const char* kChainStore = "sample";

// A chain of shops for the converter's --all: copies of one store, each an entry of the suite's
// database list.
struct ChainShop {
    std::string name;           // the entry: SHOP01, SHOP02, ...
    std::filesystem::path file; // the copy
    std::string location;       // how the converter reaches it
};

// How a run reaches a database file (the file itself, or through a server).
using LocationOf = std::function<std::string(const std::filesystem::path&)>;

// Makes `count` fresh copies of the store in `folder` and, in the settings folder, the settings
// that list them (the first is the suite's current database).
std::vector<ChainShop> prepareChain(const std::filesystem::path& store, int count,
                                    const std::filesystem::path& folder,
                                    const std::filesystem::path& settings,
                                    const LocationOf& locationOf);

// Writes the local-machine settings file of the folder (the file VELLICOR_REGISTRY_DIR names
// there) with the shops as the database list.
void writeDatabaseList(const std::filesystem::path& settings, const std::vector<ChainShop>& shops);

} // namespace bench

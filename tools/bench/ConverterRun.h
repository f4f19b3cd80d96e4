#pragma once

#include "ChildProcess.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The converter as its users run it: the real program in a process of its own. Its settings
// are the files in a folder of the benchmark's own (VELLICOR_REGISTRY_DIR), never the user's or
// the machine's.
struct ConverterCall {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path settings; // the settings folder
    std::filesystem::path folder;   // where its standard output and standard error are kept
};

// Runs it and returns what it used. Throws std::runtime_error, with what it wrote to standard
// error, when it does not end with exit code 0.
ProcessUsage runConverter(const ConverterCall& call);

// The arguments that convert one store, the duplicate description report (the window's text)
// and the change map going into files.
std::vector<std::string> storeConversion(const std::string& location,
                                         const std::filesystem::path& report,
                                         const std::filesystem::path& changes);

// The arguments that convert every database of the settings' list, up to `jobs` at once.
std::vector<std::string> chainConversion(int jobs);

// The rows of the report file a store's conversion wrote.
int64_t reportRowsInFile(const std::filesystem::path& report);

} // namespace bench

#pragma once

#include "ConvertOptions.h"

#include <cstdio>
#include <string>
#include <vector>

namespace convert {

// One configured database of the settings' list.
struct DatabaseEntry {
    std::u16string name;
    std::u16string localPath;
    std::u16string serverPath;
    bool current = false;
};

// The database list of the suite's settings (through getDBDetails), with the current database
// marked. Registry failures pass on.
std::vector<DatabaseEntry> configuredDatabases();

// Runs what the options ask for, writing to out and err; returns the exit code.
int runConverter(const Options& options, std::FILE* out, std::FILE* err);

// The program: parses the arguments (without the program name), then runs them.
int converterMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

} // namespace convert

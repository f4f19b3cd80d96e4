#pragma once

#include "convert/ConvertOptions.h"
#include "convert/ConvertTargets.h"

#include <cstdio>
#include <string>
#include <vector>

namespace convert {

// Runs what the options ask for, writing to out and err; returns the exit code.
// arguments: the command line, for the converter's log.
int runConverter(const Options& options, std::FILE* out, std::FILE* err,
                 const std::vector<std::string>& arguments = {});

// The program: parses the arguments (without the program name), then runs them.
int converterMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

} // namespace convert

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// How a program run ended: its exit code (-1 when it did not exit normally) and what it wrote.
struct ProgramRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments in the working folder, with this process's environment;
// standard input is empty and both output streams go to files (not a terminal).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workingFolder);

} // namespace testsupport

/*
 * Builds the converter's argument lists, runs it through runProcess and counts the rows of the
 * report it leaves. Both output streams go into files in the call's folder, and an exit code other
 * than success becomes an exception.
 */
#include "ConverterRun.h"

#include "Runs.h"
#include "convert/ConvertOptions.h"
#include "platform/RegHiveFile.h"
#include "support/FileText.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bench {
ProcessUsage runConverter(const ConverterCall& call) {
    // The child opens its output files itself and creates files but no folders, so without this it
    // would exit with 127 before the converter starts.
    std::filesystem::create_directories(call.folder);
    ProcessCall process;
    process.program = call.program;
    process.args = call.args;
    process.environment = {{platform::hive::kRegistryDirVariable, call.settings.string()}};
    process.output = call.folder / "converter.out";
    process.errors = call.folder / "converter.err";
    const ProcessUsage usage = runProcess(process);
    // A converter ended by a signal has exit code -1 and fails here too. Its error file can be
    // quoted because the process has ended.
    if (usage.exitCode != convert::kExitSuccess)
        throw std::runtime_error("vellicor-convert ended with exit code " +
                                 std::to_string(usage.exitCode) + ": " +
                                 testsupport::readFile(process.errors));
    return usage;
}

std::vector<std::string> storeConversion(const std::string& location,
                                         const std::filesystem::path& report,
                                         const std::filesystem::path& changes) {
    return {"--location", location,        "--backup-done", "--quiet",
            "--report",   report.string(), "--changes",     changes.string()};
}

std::vector<std::string> chainConversion(int jobs) {
    return {"--all", "--backup-done", "--quiet", "--jobs", std::to_string(jobs)};
}

int64_t reportRowsInFile(const std::filesystem::path& report) {
    std::ifstream in(report, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the converter's report " + report.string());
    // Counts line ends while streaming, so a large report is never held in memory.
    const auto lineEnds =
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    return reportRowsOf(static_cast<std::size_t>(lineEnds));
}

} // namespace bench

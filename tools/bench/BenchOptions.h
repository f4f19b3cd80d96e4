#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class ParseError;
} // namespace CLI

namespace bench {

// How the runs reach a store.
inline constexpr const char* kEmbedded = "embedded"; // the engine inside the measured process
inline constexpr const char* kServer = "server";     // a private server on loopback
inline constexpr const char* kDelayed = "delayed";   // that server behind the delaying proxy

// How a conversion is run on a store; each is a side of a table row.
inline constexpr const char* kVellicorSide = "vellicor";   // the program's own code, in a child
inline constexpr const char* kConverterSide = "converter"; // the vellicor-convert program
inline constexpr const char* kReplaySide = "replay";       // the plain replay of the statements
// The undo of a store's conversion (--undo of its record), by the converter and by the baseline
// converter (--baseline-converter), the latter the floor the other is compared with.
inline constexpr const char* kUndoSide = "undo";
inline constexpr const char* kUndoBaselineSide = "undo-baseline";

// The proxy's delay each way when --delay-ms is not given: a link across town for the table of
// stores, a chain's link to its far-away shops for the chain.
inline constexpr int kDefaultDelayMs = 2;
inline constexpr int kDefaultChainDelayMs = 20;

struct Options {
    std::vector<std::string> stores = {"20k"};
    std::vector<std::string> modes = {kEmbedded};
    std::vector<std::string> sides = {kVellicorSide, kConverterSide, kReplaySide};
    int runs = 3;
    std::optional<int> delayMs; // as given
    std::filesystem::path folder;
    bool forcedWrites = true;
    std::filesystem::path converter;         // the vellicor-convert program
    std::filesystem::path baselineConverter; // another one, for the undo-baseline side

    // The table of stores and modes: always, unless the chain alone was asked for.
    bool storeCases = true;
    bool chain = false;
    int chainStores = 20;
    std::vector<int> chainJobs = {1, 8};

    int delayedModeMs() const { return delayMs.value_or(kDefaultDelayMs); }
    int chainDelayMs() const { return delayMs.value_or(kDefaultChainDelayMs); }
};

// The benchmark's command line, read and checked by CLI11.
class CommandLine {
public:
    // The converter program unless --converter names another.
    explicit CommandLine(const std::filesystem::path& converter);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Reads the arguments (without the program name). Throws CLI::ParseError:
    // CLI::CallForHelp and CLI::CallForVersion for --help and --version, another subclass of it
    // naming what is wrong (CLI::ValidationError for a value out of its range or set,
    // CLI::ConversionError for a word where a number belongs, CLI::RequiresError for a chain
    // option without --chain, CLI::ExtrasError for an unknown option...).
    Options parse(const std::vector<std::string>& args);

    // Prints what a failed parse calls for (the help text, the version, or the fault) and
    // returns the exit code: 0 for --help and --version, 2 for a wrong command line.
    int exit(const CLI::ParseError& error, std::ostream& out, std::ostream& err) const;

private:
    std::unique_ptr<CLI::App> fApp;
    Options fOptions;
};

} // namespace bench

// vellicor-bench: measures Vellicor's whole run (conversion and report) on generated stores,
// embedded, through a private loopback server and through that server behind a delaying proxy,
// side by side with the vellicor-convert program and a plain replay of the same statements; and
// a chain of small shops converted by vellicor-convert --all. Every run is a process of its own,
// so that its peak memory is its own.

#include "BenchOptions.h"
#include "Chain.h"
#include "ChildProcess.h"
#include "ConverterRun.h"
#include "DelayProxy.h"
#include "Replay.h"
#include "Runs.h"
#include "data/EmbeddedEngine.h"
#include "platform/ProgramLocale.h"
#include "platform/TextConv.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// This program, started again as a child for one run.
const fs::path kSelf = "/proc/self/exe";
constexpr const char* kChildOption = "--child";

// --- the child processes ----------------------------------------------------------------

// What a child run measured, in its result file: its wall and CPU time as it measured them
// itself (so that neither its start nor the digests afterwards count), the report's rows, then
// the digest of each store, one a line.
struct ChildResult {
    double wall = 0;
    double cpu = 0;
    int64_t reportRows = 0;
    std::vector<std::string> fingerprints;
};

void writeResult(const fs::path& file, const ChildResult& result) {
    std::ofstream out(file, std::ios::trunc);
    out << result.wall << " " << result.cpu << " " << result.reportRows << "\n";
    for (const auto& fingerprint : result.fingerprints)
        out << fingerprint << "\n";
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

ChildResult readResult(const fs::path& file) {
    std::ifstream in(file);
    ChildResult result;
    if (!(in >> result.wall >> result.cpu >> result.reportRows))
        throw std::runtime_error("a run left no result in " + file.string());
    in >> std::ws;
    for (std::string line; std::getline(in, line);)
        result.fingerprints.push_back(line);
    return result;
}

std::vector<std::string> fingerprintsOf(const std::vector<std::string>& locations) {
    std::vector<std::string> fingerprints;
    for (const auto& location : locations)
        fingerprints.push_back(bench::fingerprint(location));
    return fingerprints;
}

// Runs the conversion of one kind on the stores one after the other and measures it.
ChildResult measuredRun(const std::string& kind, const std::vector<std::string>& locations,
                        const fs::path& plan) {
    const double cpu = bench::ownCpuSeconds();
    const auto start = Clock::now();
    ChildResult result;
    for (const auto& location : locations)
        result.reportRows += kind == bench::kVellicorSide
                                 ? bench::vellicorRun(location)
                                 : bench::replayRun(location, plan).reportRows;
    result.wall = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpu = bench::ownCpuSeconds() - cpu;
    result.fingerprints = fingerprintsOf(locations);
    return result;
}

// bench --child KIND ...: one run, in a process of its own.
//   generate STORE FILE sync|async      make a store
//   record PLAN LOCATION                record what a conversion changes, for the replay
//   vellicor RESULT PLAN LOCATION...    Vellicor's whole run on each store, then their digests
//   replay RESULT PLAN LOCATION...      the replay on each store, one after the other, likewise
//   fingerprints RESULT LOCATION...     only the digests
int child(const std::vector<std::string>& args) {
    if (args.size() < 3)
        return 2;
    const std::string& kind = args[0];
    try {
        if (kind == "generate") {
            const auto* preset = bench::findPreset(args[1]);
            if (!preset || args.size() != 4)
                return 2;
            const auto counts = bench::generateStore(*preset, args[2], args[3] != "async");
            std::fprintf(stderr, "  %d groups, %d products, %d buttons, %d barcodes\n",
                         counts.groups, counts.products, counts.glyphs, counts.barcodes);
            return 0;
        }
        if (kind == "record") {
            bench::recordPlan(args[2], args[1]);
            return 0;
        }
        const fs::path result = args[1];
        if (kind == "fingerprints") {
            ChildResult digests;
            digests.fingerprints = fingerprintsOf({args.begin() + 2, args.end()});
            writeResult(result, digests);
            return 0;
        }
        if ((kind == bench::kVellicorSide || kind == bench::kReplaySide) && args.size() > 3) {
            writeResult(result, measuredRun(kind, {args.begin() + 3, args.end()}, args[2]));
            return 0;
        }
        return 2;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vellicor-bench (%s): %s\n", kind.c_str(), failure.what());
        return 1;
    }
}

// --- the parent ---------------------------------------------------------------------------

// A side's figures of one run.
struct Outcome {
    double wall = 0;
    double cpu = 0;
    double peakKiB = 0;
    double serverCpu = 0;
    std::optional<int64_t> reportRows;     // unless the side's report is not counted
    std::vector<std::string> fingerprints; // one per store
};

// How the runs of a case reach its stores.
struct Route {
    std::string mode;
    int delayMs = 0; // for kDelayed
};

// The private server, and the delaying proxies in front of it, that the routes need.
class Servers {
public:
    explicit Servers(const std::vector<Route>& routes) {
        for (const auto& route : routes) {
            if (route.mode != bench::kEmbedded && !fServer) {
                fServer = std::make_unique<testsupport::FirebirdServer>();
                std::fprintf(stderr, "server: pid %d, port %d\n", int(fServer->pid()),
                             fServer->port());
            }
            if (route.mode == bench::kDelayed && !fProxies.count(route.delayMs))
                fProxies[route.delayMs] = std::make_unique<bench::DelayProxy>(
                    fServer->port(), std::chrono::milliseconds(route.delayMs));
        }
    }

    std::string location(const Route& route, const fs::path& file) const {
        if (route.mode == bench::kServer)
            return platform::toUtf8(fServer->location(file));
        if (route.mode == bench::kDelayed)
            return "localhost/" + std::to_string(fProxies.at(route.delayMs)->port()) + ":" +
                   file.string();
        return file.string();
    }
    double serverCpu(const Route& route) const {
        return route.mode == bench::kEmbedded ? 0 : bench::processCpuSeconds(fServer->pid());
    }

private:
    std::unique_ptr<testsupport::FirebirdServer> fServer;
    std::map<int, std::unique_ptr<bench::DelayProxy>> fProxies;
};

struct StoreFiles {
    fs::path original; // generated once, copied for every run
    fs::path plan;     // what a conversion changes, for the replay
};

// A side of a case: its name in the table and one run of it.
struct Side {
    std::string name;
    bool replay; // the floor the others are compared with
    std::function<Outcome()> run;
};

// A row of a table: the runs of one side of a case.
struct SideRuns {
    std::string name;
    bool replay = false; // the floor the others are compared with
    std::vector<Outcome> outcomes;
};

struct CaseRuns {
    std::string what;  // for the progress lines
    std::string cells; // the case's first cells in the table
    bool throughServer = false;
    std::vector<SideRuns> sides;
};

class Bench {
public:
    Bench(const bench::Options& options, const Servers& servers)
        : fOptions(options), fServers(servers), fFolder(options.folder) {}

    // Generates the store and records its plan, unless an earlier benchmark left them in the
    // folder.
    StoreFiles prepareStore(const std::string& store) const {
        const StoreFiles files{fFolder / (store + (fOptions.forcedWrites ? ".fdb" : "-async.fdb")),
                               fFolder / (store + ".plan")};
        if (!fs::exists(files.original)) {
            std::fprintf(stderr, "generating the %s store\n", store.c_str());
            ownChild({"generate", store, files.original.string(),
                      fOptions.forcedWrites ? "sync" : "async"},
                     {}, {});
        }
        if (!fs::exists(files.plan)) {
            std::fprintf(stderr, "recording the %s store's changes for the replay\n",
                         store.c_str());
            const fs::path copy = fFolder / "plan-run.fdb";
            fs::copy_file(files.original, copy, fs::copy_options::overwrite_existing);
            ownChild({"record", files.plan.string(), copy.string()}, {}, {});
            fs::remove(copy);
        }
        return files;
    }

    // The sides of a store's case, each on a fresh copy of the store.
    std::vector<Side> storeSides(const StoreFiles& files, const Route& route) const {
        std::vector<Side> sides;
        for (const auto& side : fOptions.sides)
            sides.push_back({side, side == bench::kReplaySide || side == bench::kUndoBaselineSide,
                             [this, files, route, side] {
                                 if (side == bench::kUndoSide)
                                     return undoOnStore(files, route, fOptions.converter);
                                 if (side == bench::kUndoBaselineSide)
                                     return undoOnStore(files, route, fOptions.baselineConverter);
                                 return side == bench::kConverterSide
                                            ? converterOnStore(files, route)
                                            : ownSideOnStore(files, route, side);
                             }});
        return sides;
    }

    // The sides of the chain: the replay, then the converter with each number of jobs.
    std::vector<Side> chainSides(const StoreFiles& files, const Route& route) const {
        std::vector<Side> sides = {{"replay, one store after the other", true,
                                    [this, files, route] { return replayOnChain(files, route); }}};
        for (const int jobs : fOptions.chainJobs)
            sides.push_back(
                {"vellicor-convert --all --jobs " + std::to_string(jobs), false,
                 [this, files, route, jobs] { return converterOnChain(files, route, jobs); }});
        return sides;
    }

private:
    // Runs this program as a child; its peak memory comes from the kernel, its times from the
    // result file it writes.
    Outcome ownChild(const std::vector<std::string>& args, const fs::path& result,
                     const std::optional<Route>& route) const {
        std::vector<std::string> all = {kChildOption};
        all.insert(all.end(), args.begin(), args.end());
        if (!result.empty())
            fs::remove(result);
        const double serverBefore = route ? fServers.serverCpu(*route) : 0;
        const bench::ProcessUsage usage = bench::runProcess({kSelf, all, {}, {}, {}});
        if (usage.exitCode != 0)
            throw std::runtime_error("the " + args.front() + " run failed");
        Outcome outcome;
        outcome.peakKiB = usage.peakKiB;
        outcome.serverCpu = route ? fServers.serverCpu(*route) - serverBefore : 0;
        if (!result.empty()) {
            const ChildResult measured = readResult(result);
            outcome.wall = measured.wall;
            outcome.cpu = measured.cpu;
            outcome.reportRows = measured.reportRows;
            outcome.fingerprints = measured.fingerprints;
        }
        return outcome;
    }

    // The digests of the files after a run, in a process of its own; through the server without
    // the proxy's delay, as they are not measured.
    std::vector<std::string> fingerprints(const std::vector<fs::path>& files,
                                          const Route& route) const {
        const Route direct = route.mode == bench::kDelayed ? Route{bench::kServer} : route;
        std::vector<std::string> args = {"fingerprints", resultFile().string()};
        for (const auto& file : files)
            args.push_back(fServers.location(direct, file));
        return ownChild(args, resultFile(), {}).fingerprints;
    }

    // The converter's whole process is measured: its wall time from start to end, its CPU time
    // and peak from the kernel.
    Outcome converterRun(const std::vector<std::string>& args, const fs::path& settings,
                         const Route& route) const {
        const double serverBefore = fServers.serverCpu(route);
        const auto usage =
            bench::runConverter({fOptions.converter, args, settings, fFolder / "converter-run"});
        Outcome outcome;
        outcome.wall = usage.wall;
        outcome.cpu = usage.cpu;
        outcome.peakKiB = usage.peakKiB;
        outcome.serverCpu = fServers.serverCpu(route) - serverBefore;
        return outcome;
    }

    Outcome ownSideOnStore(const StoreFiles& files, const Route& route,
                           const std::string& side) const {
        const fs::path copy = freshCopy(files);
        const Outcome outcome = ownChild(
            {side, resultFile().string(), files.plan.string(), fServers.location(route, copy)},
            resultFile(), route);
        fs::remove(copy);
        return outcome;
    }

    Outcome converterOnStore(const StoreFiles& files, const Route& route) const {
        const fs::path copy = freshCopy(files);
        const fs::path output = fFolder / "converter-run";
        const fs::path report = output / "report.txt", changes = output / "changes.csv";
        const std::string location = fServers.location(route, copy);
        // Settings of the benchmark's own, with no database list: the store is named by location.
        const fs::path settings = fFolder / "converter-settings";
        fs::create_directories(settings);
        Outcome outcome =
            converterRun(bench::storeConversion(location, report, changes), settings, route);
        outcome.reportRows = bench::reportRowsInFile(report);
        outcome.fingerprints = fingerprints({copy}, route);
        fs::remove(report);
        fs::remove(changes);
        fs::remove(copy);
        return outcome;
    }

    // The store converted by the program with an undo record (through the server without the
    // proxy's delay, not measured), then the undo of that record by the program, measured.
    Outcome undoOnStore(const StoreFiles& files, const Route& route,
                        const fs::path& program) const {
        if (program.empty())
            throw std::runtime_error("the undo-baseline side needs --baseline-converter");
        const fs::path copy = freshCopy(files);
        const fs::path records = fFolder / "undo-records";
        fs::remove_all(records);
        fs::create_directories(records);
        const fs::path settings = fFolder / "converter-settings";
        fs::create_directories(settings);
        const Route direct = route.mode == bench::kDelayed ? Route{bench::kServer} : route;
        bench::runConverter({program,
                             {"--location", fServers.location(direct, copy), "--backup-done",
                              "--undo-record", records.string(), "--quiet"},
                             settings,
                             fFolder / "converter-run"});
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(records))
            found.push_back(entry.path());
        if (found.size() != 1)
            throw std::runtime_error("the conversion left no undo record in " + records.string());
        const double serverBefore = fServers.serverCpu(route);
        const auto usage = bench::runConverter(
            {program,
             {"--undo", found.front().string(), "--location", fServers.location(route, copy)},
             settings,
             fFolder / "converter-run"});
        Outcome outcome;
        outcome.wall = usage.wall;
        outcome.cpu = usage.cpu;
        outcome.peakKiB = usage.peakKiB;
        outcome.serverCpu = fServers.serverCpu(route) - serverBefore;
        outcome.fingerprints = fingerprints({copy}, route);
        fs::remove_all(records);
        fs::remove(copy);
        return outcome;
    }

    std::vector<bench::ChainShop> freshChain(const StoreFiles& files, const Route& route) const {
        return bench::prepareChain(
            files.original, fOptions.chainStores, chainFolder(), chainSettings(),
            [this, route](const fs::path& file) { return fServers.location(route, file); });
    }

    static std::vector<std::string> locationsOf(const std::vector<bench::ChainShop>& shops) {
        std::vector<std::string> locations;
        for (const auto& shop : shops)
            locations.push_back(shop.location);
        return locations;
    }

    Outcome replayOnChain(const StoreFiles& files, const Route& route) const {
        const auto shops = freshChain(files, route);
        std::vector<std::string> args = {bench::kReplaySide, resultFile().string(),
                                         files.plan.string()};
        for (const auto& location : locationsOf(shops))
            args.push_back(location);
        const Outcome outcome = ownChild(args, resultFile(), route);
        fs::remove_all(chainFolder());
        return outcome;
    }

    Outcome converterOnChain(const StoreFiles& files, const Route& route, int jobs) const {
        const auto shops = freshChain(files, route);
        Outcome outcome = converterRun(bench::chainConversion(jobs), chainSettings(), route);
        std::vector<fs::path> copies;
        for (const auto& shop : shops)
            copies.push_back(shop.file);
        outcome.fingerprints = fingerprints(copies, route);
        fs::remove_all(chainFolder());
        return outcome;
    }

    fs::path freshCopy(const StoreFiles& files) const {
        const fs::path copy = fFolder / "run.fdb";
        fs::copy_file(files.original, copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    fs::path resultFile() const { return fFolder / "run.result"; }
    fs::path chainFolder() const { return fFolder / "chain"; }
    fs::path chainSettings() const { return fFolder / "chain-settings"; }

    const bench::Options& fOptions;
    const Servers& fServers;
    fs::path fFolder;
};

std::string digestsText(const std::vector<std::string>& fingerprints) {
    if (fingerprints.empty())
        return "-";
    if (fingerprints.size() == 1)
        return fingerprints.front();
    return fingerprints.front() + ", ... (" + std::to_string(fingerprints.size()) + " stores)";
}

void printOutcome(const std::string& what, int run, const std::string& side,
                  const Outcome& outcome) {
    const std::string report =
        outcome.reportRows ? "  report " + std::to_string(*outcome.reportRows) + " rows" : "";
    std::fprintf(stderr, "%s run %d %s: wall %s  cpu %s  peak %s%s  [%s]\n", what.c_str(), run,
                 side.c_str(), bench::seconds(outcome.wall).c_str(),
                 bench::seconds(outcome.cpu).c_str(), bench::mebibytes(outcome.peakKiB).c_str(),
                 report.c_str(), digestsText(outcome.fingerprints).c_str());
}

// Every run of a case, its sides taking turns; false when a run left other rows than the case's
// first run, or reported other rows (the sides would then not be measuring the same work).
bool measureCase(int runs, const std::vector<Side>& sides, CaseRuns& row) {
    bool same = true;
    std::optional<Outcome> first;
    for (const auto& side : sides)
        row.sides.push_back({side.name, side.replay, {}});
    for (int run = 1; run <= runs; ++run) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const Outcome outcome = sides[i].run();
            printOutcome(row.what, run, sides[i].name, outcome);
            if (!first)
                first = outcome;
            if (outcome.fingerprints != first->fingerprints ||
                (outcome.reportRows && first->reportRows &&
                 *outcome.reportRows != *first->reportRows)) {
                std::fprintf(stderr, "  MISMATCH: this run left other rows or reported other "
                                     "rows than the first\n");
                same = false;
            }
            row.sides[i].outcomes.push_back(outcome);
        }
    }
    return same;
}

double medianOf(const std::vector<Outcome>& list, double Outcome::*field) {
    std::vector<double> values;
    for (const auto& o : list)
        values.push_back(o.*field);
    return bench::median(values);
}

// A side's cells: wall, against the replay's, CPU, peak, against the replay's, server CPU.
std::string sideCells(const SideRuns& side, const SideRuns* replay, bool throughServer) {
    const double wall = medianOf(side.outcomes, &Outcome::wall);
    const double peak = medianOf(side.outcomes, &Outcome::peakKiB);
    auto against = [&](double value, double Outcome::*field) {
        return replay && !side.replay ? bench::ratio(value, medianOf(replay->outcomes, field))
                                      : std::string("-");
    };
    const std::string server =
        throughServer ? bench::seconds(medianOf(side.outcomes, &Outcome::serverCpu)) : "-";
    return bench::seconds(wall) + " | " + against(wall, &Outcome::wall) + " | " +
           bench::seconds(medianOf(side.outcomes, &Outcome::cpu)) + " | " + bench::mebibytes(peak) +
           " | " + against(peak, &Outcome::peakKiB) + " | " + server;
}

void printTable(const std::string& caseColumns, const std::vector<CaseRuns>& rows, int runs) {
    if (rows.empty())
        return;
    constexpr const char* kSideColumns =
        "side | wall | vs replay | CPU | peak | vs replay | server CPU";
    const std::string header = caseColumns + " | " + kSideColumns;
    std::printf("\n| %s |\n|", header.c_str());
    for (long i = 0; i <= std::count(header.begin(), header.end(), '|'); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const auto& row : rows) {
        const SideRuns* replay = nullptr;
        for (const auto& side : row.sides)
            if (side.replay)
                replay = &side;
        for (const auto& side : row.sides)
            std::printf("| %s | %s | %s |\n", row.cells.c_str(), side.name.c_str(),
                        sideCells(side, replay, row.throughServer).c_str());
    }
    std::printf("\nMedians of %d runs each; wall and CPU time of the client process, peak = its "
                "maximum resident size; server CPU: the private server's, during the run.\n",
                runs);
}

std::string modeText(const Route& route, bool forcedWrites) {
    std::string text = route.mode;
    if (route.mode == bench::kDelayed)
        text += " " + std::to_string(route.delayMs) + " ms each way";
    if (!forcedWrites)
        text += ", async writes";
    return text;
}

std::vector<Route> routesOf(const bench::Options& options) {
    std::vector<Route> routes;
    if (options.storeCases)
        for (const auto& mode : options.modes)
            routes.push_back({mode, options.delayedModeMs()});
    if (options.chain)
        routes.push_back({bench::kDelayed, options.chainDelayMs()});
    return routes;
}

struct Tables {
    std::vector<CaseRuns> stores;
    std::vector<CaseRuns> chain;
    bool mismatch = false;
};

void measureStores(const bench::Options& options, const Bench& bench, Tables& tables) {
    for (const auto& store : options.stores) {
        const StoreFiles files = bench.prepareStore(store);
        for (const auto& mode : options.modes) {
            const Route route{mode, options.delayedModeMs()};
            CaseRuns row;
            row.what = store + " " + modeText(route, options.forcedWrites);
            row.throughServer = mode != bench::kEmbedded;
            tables.mismatch |= !measureCase(options.runs, bench.storeSides(files, route), row);
            // The report's rows are a cell of the case: every side reported the same.
            const auto& first = row.sides.front().outcomes.front();
            row.cells = store + " | " + modeText(route, options.forcedWrites) + " | " +
                        std::to_string(first.reportRows.value_or(0));
            tables.stores.push_back(std::move(row));
        }
    }
}

void measureChain(const bench::Options& options, const Bench& bench, Tables& tables) {
    const StoreFiles files = bench.prepareStore(bench::kChainStore);
    const Route route{bench::kDelayed, options.chainDelayMs()};
    CaseRuns row;
    row.what = std::to_string(options.chainStores) + " " + bench::kChainStore + " stores, " +
               modeText(route, options.forcedWrites);
    row.cells = row.what;
    row.throughServer = true;
    // The converter writes the chain's report to a file the benchmark does not read: the
    // digests of the stores compare the runs.
    tables.mismatch |= !measureCase(options.runs, bench.chainSides(files, route), row);
    tables.chain.push_back(std::move(row));
}

void printTables(const bench::Options& options, const Tables& tables) {
    printTable("store | mode | report rows", tables.stores, options.runs);
    printTable("chain", tables.chain, options.runs);
}

} // namespace

int main(int argc, char** argv) {
    // Both change the process's state, so they come before any thread: the user's locale (for
    // non-ASCII file names and text), and a lock folder an ordinary user's embedded engine can use.
    platform::useEnvironmentLocale();
    data::prepareEmbeddedEngine();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == kChildOption)
        return child({args.begin() + 1, args.end()});

    bench::CommandLine commandLine(VELLICOR_CONVERT_EXE);
    bench::Options options;
    try {
        options = commandLine.parse(args);
    } catch (const CLI::ParseError& error) {
        return commandLine.exit(error, std::cout, std::cerr);
    }

    bench::catchStop();
    std::optional<testsupport::TempDir> temporary;
    if (options.folder.empty()) {
        temporary.emplace("vellicor-bench");
        options.folder = temporary->path();
    }
    fs::create_directories(options.folder);
    options.folder = fs::absolute(options.folder);

    Tables tables;
    try {
        const Servers servers(routesOf(options));
        const Bench bench(options, servers);
        if (options.storeCases)
            measureStores(options, bench, tables);
        if (options.chain)
            measureChain(options, bench, tables);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vellicor-bench: %s\n", failure.what());
        printTables(options, tables);
        return 1;
    }
    printTables(options, tables);
    if (tables.mismatch)
        std::printf("\nMISMATCH: the runs did not all leave the same rows (see above).\n");
    return tables.mismatch ? 1 : 0;
}

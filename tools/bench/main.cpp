// vellicor-bench: measures Vellicor's whole run (conversion and report) on generated stores,
// embedded, through a private loopback server and through that server behind a delaying proxy,
// side by side with a plain replay of the same statements. Every run is a process of its own,
// so that its peak memory is its own.

#include "DelayProxy.h"
#include "Replay.h"
#include "Runs.h"
#include "data/EmbeddedEngine.h"
#include "platform/ProgramLocale.h"
#include "platform/TextConv.h"
#include "platform/Version.h"
#include "support/FileText.h"
#include "support/FirebirdServer.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kKinds[] = {"vellicor", "replay"};

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vellicor-bench [--stores LIST] [--modes LIST] [--runs N] [--delay-ms MS]\n"
                 "                      [--folder DIR] [--async-writes] [--help] [--version]\n"
                 "  --stores LIST   stores to measure, comma-separated (default 20k):\n");
    for (const auto& preset : bench::storePresets())
        std::fprintf(to, "                    %-9s %s\n", preset.name.c_str(), preset.what.c_str());
    std::fprintf(
        to,
        "  --modes LIST    embedded, server (a private Firebird server on 127.0.0.1), delayed\n"
        "                  (that server behind a proxy delaying each way); default embedded\n"
        "  --runs N        runs of each side, medians are shown (default 3)\n"
        "  --delay-ms MS   the proxy's delay in each direction (default 2)\n"
        "  --folder DIR    keep the generated stores and plans there and reuse them\n"
        "  --async-writes  stores without synchronous writes (a shop has them on): the figures\n"
        "                  then show the work of the run more than the disk's\n"
        "  --help, -h      this text\n"
        "  --version       the program's version\n"
        "Each run is a process of its own: Vellicor's whole run, then the plain replay of the\n"
        "statements a correct run executes, on fresh copies of the store. Wall and CPU time are\n"
        "the run's own (client process); peak memory is the process's maximum resident size.\n");
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// CPU time a process has used so far (its user and system time), from /proc.
double processCpuSeconds(pid_t pid) {
    const std::string text = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::stringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// --- the child processes ----------------------------------------------------------------

// bench --child KIND LOCATION RESULT [PLAN]: one run, its figures written to RESULT.
int child(int argc, char** argv) {
    if (argc < 5)
        return 2;
    const std::string kind = argv[2];
    const std::string location = argv[3];
    const fs::path result = argv[4];
    const fs::path plan = argc > 5 ? fs::path(argv[5]) : fs::path();
    try {
        if (kind == "generate") {
            const auto* preset = bench::findPreset(location);
            if (!preset)
                return 2;
            const auto counts = bench::generateStore(*preset, result, plan != "async");
            std::fprintf(stderr, "  %d groups, %d products, %d buttons, %d barcodes\n",
                         counts.groups, counts.products, counts.glyphs, counts.barcodes);
            return 0;
        }
        if (kind == "record") {
            bench::recordPlan(location, plan);
            return 0;
        }
        const double cpu = cpuSeconds();
        const auto start = Clock::now();
        int64_t reportRows = 0;
        if (kind == "vellicor")
            reportRows = bench::vellicorRun(location);
        else if (kind == "replay")
            reportRows = bench::replayRun(location, plan).reportRows;
        else
            return 2;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double used = cpuSeconds() - cpu;
        std::ofstream out(result);
        out << wall << " " << used << " " << reportRows << " " << bench::fingerprint(location)
            << "\n";
        return out ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vellicor-bench (%s): %s\n", kind.c_str(), failure.what());
        return 1;
    }
}

volatile std::sig_atomic_t gStop = 0;

void onStop(int) {
    gStop = 1;
}

// Ctrl+C or SIGTERM ends the current run and lets main stop the server and remove the copies.
void catchStop() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait for a child returns
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

struct Outcome {
    double wall = 0;
    double cpu = 0;
    double peakKiB = 0;
    double serverCpu = 0;
    int64_t reportRows = 0;
    std::string fingerprint;
};

// Runs this program as a child and waits for it; its peak memory comes from the kernel.
Outcome runChild(const std::vector<std::string>& args, const fs::path& result, pid_t server) {
    std::vector<std::string> all = {"/proc/self/exe", "--child"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (gStop)
        throw std::runtime_error("interrupted");
    std::fflush(nullptr);
    const double serverBefore = server > 0 ? processCpuSeconds(server) : 0;
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        ::execv("/proc/self/exe", argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    pid_t waited;
    while ((waited = ::wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
        // Interrupted: end the run (an embedded engine keeps SIGTERM for itself), so that the
        // caller can stop the server it started before leaving.
        if (gStop)
            ::kill(pid, SIGKILL);
    }
    if (gStop)
        throw std::runtime_error("interrupted");
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the " + args.front() + " run failed");
    Outcome outcome;
    outcome.peakKiB = double(usage.ru_maxrss);
    outcome.serverCpu = server > 0 ? processCpuSeconds(server) - serverBefore : 0;
    std::ifstream in(result);
    if (!result.empty() && fs::exists(result) && args.front() != "generate") {
        in >> outcome.wall >> outcome.cpu >> outcome.reportRows;
        std::getline(in >> std::ws, outcome.fingerprint);
    }
    return outcome;
}

struct Row {
    std::string store;
    std::string mode;
    int runs = 0;
    int64_t reportRows = 0;
    std::map<std::string, std::vector<Outcome>> outcomes; // by kind
};

double medianOf(const std::vector<Outcome>& list, double Outcome::*field) {
    std::vector<double> values;
    for (const auto& o : list)
        values.push_back(o.*field);
    return bench::median(values);
}

void printTable(const std::vector<Row>& rows, int delayMs, bool forcedWrites) {
    std::printf(
        "\n| store | mode | report rows | Vellicor wall | replay wall | ratio | Vellicor CPU "
        "| replay CPU | Vellicor peak | replay peak | ratio | server CPU (V / R) |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& row : rows) {
        const auto& v = row.outcomes.at("vellicor");
        const auto& r = row.outcomes.at("replay");
        const double vWall = medianOf(v, &Outcome::wall), rWall = medianOf(r, &Outcome::wall);
        const double vPeak = medianOf(v, &Outcome::peakKiB), rPeak = medianOf(r, &Outcome::peakKiB);
        std::string server = "-";
        if (row.mode != "embedded")
            server = bench::seconds(medianOf(v, &Outcome::serverCpu)) + " / " +
                     bench::seconds(medianOf(r, &Outcome::serverCpu));
        std::string mode = row.mode;
        if (mode == "delayed")
            mode += " " + std::to_string(delayMs) + " ms each way";
        if (!forcedWrites)
            mode += ", async writes";
        std::printf(
            "| %s | %s | %lld | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", row.store.c_str(),
            mode.c_str(), static_cast<long long>(row.reportRows), bench::seconds(vWall).c_str(),
            bench::seconds(rWall).c_str(), bench::ratio(vWall, rWall).c_str(),
            bench::seconds(medianOf(v, &Outcome::cpu)).c_str(),
            bench::seconds(medianOf(r, &Outcome::cpu)).c_str(), bench::mebibytes(vPeak).c_str(),
            bench::mebibytes(rPeak).c_str(), bench::ratio(vPeak, rPeak).c_str(), server.c_str());
    }
    std::printf("\nMedians of %d runs each; wall and CPU time of the client process, peak = its "
                "maximum resident size.\n",
                rows.empty() ? 0 : rows.front().runs);
}

struct Settings {
    std::vector<std::string> stores = {"20k"};
    std::vector<std::string> modes = {"embedded"};
    int runs = 3;
    int delayMs = 2;
    bool forcedWrites = true;
    fs::path folder;
    bool help = false;
    bool version = false;
};

// Throws std::invalid_argument with the words for the user.
Settings parseSettings(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--stores")
            settings.stores = split(value());
        else if (arg == "--modes")
            settings.modes = split(value());
        else if (arg == "--runs")
            settings.runs = std::stoi(value());
        else if (arg == "--delay-ms")
            settings.delayMs = std::stoi(value());
        else if (arg == "--folder")
            settings.folder = value();
        else if (arg == "--async-writes")
            settings.forcedWrites = false;
        else if (arg == "--help" || arg == "-h")
            settings.help = true;
        else if (arg == "--version")
            settings.version = true;
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    for (const auto& store : settings.stores)
        if (!bench::findPreset(store))
            throw std::invalid_argument("unknown store " + store);
    for (const auto& mode : settings.modes)
        if (mode != "embedded" && mode != "server" && mode != "delayed")
            throw std::invalid_argument("unknown mode " + mode);
    if (settings.runs < 1)
        throw std::invalid_argument("--runs needs at least 1");
    return settings;
}

// The private server, and the delaying proxy in front of it, when a mode needs them.
struct Servers {
    std::unique_ptr<testsupport::FirebirdServer> server;
    std::unique_ptr<bench::DelayProxy> proxy;

    Servers(const Settings& settings) {
        for (const auto& mode : settings.modes) {
            if (mode != "embedded" && !server) {
                server = std::make_unique<testsupport::FirebirdServer>();
                std::fprintf(stderr, "server: pid %d, port %d\n", int(server->pid()),
                             server->port());
            }
            if (mode == "delayed" && !proxy)
                proxy = std::make_unique<bench::DelayProxy>(
                    server->port(), std::chrono::milliseconds(settings.delayMs));
        }
    }

    std::string location(const std::string& mode, const fs::path& file) const {
        if (mode == "server")
            return platform::toUtf8(server->location(file));
        if (mode == "delayed")
            return "localhost/" + std::to_string(proxy->port()) + ":" + file.string();
        return file.string();
    }
    pid_t serverPid(const std::string& mode) const {
        return server && mode != "embedded" ? server->pid() : -1;
    }
};

struct StoreFiles {
    fs::path original; // generated once, copied for every run
    fs::path plan;     // what a conversion changes, for the replay
};

// Generates the store and records its plan, unless an earlier benchmark left them in the folder.
StoreFiles prepareStore(const Settings& settings, const std::string& store) {
    const StoreFiles files{settings.folder /
                               (store + (settings.forcedWrites ? ".fdb" : "-async.fdb")),
                           settings.folder / (store + ".plan")};
    if (!fs::exists(files.original)) {
        std::fprintf(stderr, "generating the %s store\n", store.c_str());
        runChild(
            {"generate", store, files.original.string(), settings.forcedWrites ? "sync" : "async"},
            files.original, -1);
    }
    if (!fs::exists(files.plan)) {
        std::fprintf(stderr, "recording the %s store's changes for the replay\n", store.c_str());
        const fs::path copy = settings.folder / "plan-run.fdb";
        fs::copy_file(files.original, copy, fs::copy_options::overwrite_existing);
        runChild({"record", copy.string(), "", files.plan.string()}, {}, -1);
        fs::remove(copy);
    }
    return files;
}

// One run of one kind on a fresh copy of the store, in a process of its own.
Outcome measureOnce(const Settings& settings, const Servers& servers, const StoreFiles& files,
                    const std::string& mode, const char* kind) {
    const fs::path copy = settings.folder / "run.fdb";
    const fs::path result = settings.folder / "run.result";
    fs::copy_file(files.original, copy, fs::copy_options::overwrite_existing);
    fs::remove(result);
    const auto outcome =
        runChild({kind, servers.location(mode, copy), result.string(), files.plan.string()}, result,
                 servers.serverPid(mode));
    fs::remove(copy);
    return outcome;
}

void printOutcome(const std::string& store, const std::string& mode, int run, const char* kind,
                  const Outcome& outcome) {
    std::fprintf(stderr, "%s %s run %d %-8s wall %s  cpu %s  peak %s  report %lld rows  [%s]\n",
                 store.c_str(), mode.c_str(), run, kind, bench::seconds(outcome.wall).c_str(),
                 bench::seconds(outcome.cpu).c_str(), bench::mebibytes(outcome.peakKiB).c_str(),
                 static_cast<long long>(outcome.reportRows), outcome.fingerprint.c_str());
}

// Every run of a store and mode, both kinds taking turns; false when a run left other rows or
// reported other rows than the first (the two would then not be measuring the same work).
bool measureRow(const Settings& settings, const Servers& servers, const std::string& store,
                const StoreFiles& files, const std::string& mode, Row& row) {
    bool same = true;
    for (int run = 1; run <= settings.runs; ++run) {
        for (const char* kind : kKinds) {
            const Outcome outcome = measureOnce(settings, servers, files, mode, kind);
            printOutcome(store, mode, run, kind, outcome);
            const Outcome& first =
                row.outcomes.empty() ? outcome : row.outcomes.begin()->second.front();
            if (outcome.fingerprint != first.fingerprint ||
                outcome.reportRows != first.reportRows) {
                std::fprintf(stderr, "  MISMATCH: this run left other rows or reported other "
                                     "rows than the first\n");
                same = false;
            }
            row.reportRows = outcome.reportRows;
            row.outcomes[kind].push_back(outcome);
        }
    }
    return same;
}

} // namespace

int main(int argc, char** argv) {
    // Both change the process's state, so they come before any thread: the user's locale (for
    // non-ASCII file names and text), and a lock folder an ordinary user's embedded engine can use.
    platform::useEnvironmentLocale();
    data::prepareEmbeddedEngine();
    if (argc > 1 && std::string(argv[1]) == "--child")
        return child(argc, argv);

    Settings settings;
    try {
        settings = parseSettings(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vellicor-bench: %s\n", failure.what());
        usage(stderr);
        return 2;
    }
    if (settings.help) {
        usage(stdout);
        return 0;
    }
    if (settings.version) {
        std::printf("vellicor-bench %s\n", platform::kVersion);
        return 0;
    }

    catchStop();
    std::optional<testsupport::TempDir> temporary;
    if (settings.folder.empty()) {
        temporary.emplace("vellicor-bench");
        settings.folder = temporary->path();
    }
    fs::create_directories(settings.folder);
    settings.folder = fs::absolute(settings.folder);

    bool mismatch = false;
    std::vector<Row> table;
    try {
        const Servers servers(settings);
        for (const auto& store : settings.stores) {
            const StoreFiles files = prepareStore(settings, store);
            for (const auto& mode : settings.modes) {
                Row row{store, mode, settings.runs, 0, {}};
                mismatch |= !measureRow(settings, servers, store, files, mode, row);
                table.push_back(std::move(row));
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vellicor-bench: %s\n", failure.what());
        if (!table.empty())
            printTable(table, settings.delayMs, settings.forcedWrites);
        return 1;
    }
    printTable(table, settings.delayMs, settings.forcedWrites);
    if (mismatch)
        std::printf("\nMISMATCH: the runs did not all leave the same rows (see above).\n");
    return mismatch ? 1 : 0;
}

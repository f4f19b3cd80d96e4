#include "convert/ConvertRun.h"

#include "convert/ChangeMap.h"
#include "convert/ConsoleText.h"
#include "convert/ConvertOne.h"
#include "convert/ConvertReport.h"
#include "convert/ConvertSummary.h"
#include "convert/ConvertTargets.h"
#include "convert/OutputFile.h"
#include "convert/Progress.h"

#include "data/DatabaseLocation.h"
#include "data/EmbeddedEngine.h"
#include "platform/Interrupt.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "platform/Version.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace convert {

namespace {

constexpr const char* kProgram = "vellicor-convert";
const std::string kReportFile = "report file";
const std::string kChangesFile = "change map file";

void printError(std::FILE* err, const std::string& message) {
    print(err, std::string(kProgram) + ": " + message + "\n");
}

// What must hold before any database is touched; the exit code and message when it does not.
std::optional<std::pair<int, std::string>> refusalBeforeStart(const Options& options) {
    // As the window refuses without the tick.
    if (!options.dryRun && !options.backupDone)
        return std::pair(int(kExitRefused),
                         std::string("Please do a backup before continuing\n(confirm it with "
                                     "--backup-done, or preview the changes with --dry-run)"));
    return std::nullopt;
}

// A database file the call could reach: its name for the message and its path.
struct DatabaseFile {
    std::string name;
    std::string path;
};

// Every local database file of the call's targets and of the settings' list: an output written
// over any of them would destroy a shop's data.
std::vector<DatabaseFile> databaseFiles(const std::vector<Target>& targets) {
    std::vector<DatabaseFile> files;
    const auto add = [&files](const std::string& name, const std::u16string& path) {
        if (!path.empty() && data::isLocalLocation(path))
            files.push_back({name, platform::toUtf8(path)});
    };
    for (const auto& t : targets) {
        add(t.label, t.local);
        add(t.label, t.server);
    }
    try {
        for (const auto& e : configuredDatabases()) {
            add(platform::toUtf8(e.name), e.localPath);
            add(platform::toUtf8(e.name), e.serverPath);
        }
    } catch (const std::exception&) {
        // Settings that cannot be read name no database here; the targets above are checked.
    }
    return files;
}

// The output files checked before anything changes: none is a database of the call or the other
// output, and each can be written.
std::optional<std::string> outputRefusal(const Options& options,
                                         const std::vector<Target>& targets) {
    std::vector<std::pair<std::string, std::string>> outputs;
    if (options.reportFile && !options.reportOnStandardOutput())
        outputs.emplace_back(*options.reportFile, kReportFile);
    if (options.changesFile && !options.changesOnStandardOutput())
        outputs.emplace_back(*options.changesFile, kChangesFile);
    if (outputs.empty())
        return std::nullopt;
    const auto databases = databaseFiles(targets);
    for (const auto& [file, what] : outputs)
        for (const auto& db : databases)
            if (sameFile(file, db.path))
                return "the " + what + " " + file + " is the database " +
                       (db.name == db.path ? db.path : db.name + " (" + db.path + ")") +
                       ": writing it would destroy the database";
    if (outputs.size() == 2 && sameFile(outputs[0].first, outputs[1].first))
        return "the " + kReportFile + " and the " + kChangesFile + " are the same file (" +
               outputs[0].first + "): one would overwrite the other";
    for (const auto& [file, what] : outputs)
        if (auto problem = checkWritable(file, what))
            return problem;
    return std::nullopt;
}

// The outputs of the call that take every database's part in the list's order.
struct CallOutputs {
    CallOutputs(const Options& options, std::FILE* out)
        : csvStyle{options.csvSeparator, options.csvByteOrderMark},
          report(options.reportFormat, options.target == Options::Target::All, csvStyle),
          reportFile(options.reportFile.value_or(kStandardOutput), kReportFile, out, true) {
        if (options.changesFile)
            changesFile.emplace(*options.changesFile, kChangesFile, out, false);
    }

    // A database's part of the report and the change map, taken from its result.
    void add(Result& result) {
        if (result.reportRows) {
            if (!reportFile.begun())
                reportFile.write(report.opening());
            reportFile.write(
                report.databaseStart(result.target.label, *result.reportRows > 0, anyReportRows));
            reportFile.write(std::move(result.report));
            anyReportRows = anyReportRows || *result.reportRows > 0;
        }
        if (changesFile) {
            beginChangeMap();
            const bool ran = result.outcome == Outcome::Converted ||
                             result.outcome == Outcome::ReportFailed ||
                             result.outcome == Outcome::Previewed;
            if (ran)
                changesFile->write(std::move(result.changeMap));
        }
        result.changeMap = Spool();
    }

    void beginChangeMap() {
        if (changesFile && !changesFile->begun())
            changesFile->write(changeMapHeader(csvStyle));
    }

    CsvStyle csvStyle;
    ReportLayout report;
    OrderedOutput reportFile;
    bool anyReportRows = false; // whether a database before had rows in the report
    std::optional<OrderedOutput> changesFile;
};

// The runs of one call: up to --jobs databases at once, never two on one file, each told in the
// list's order once those before it are told, so that everything written is as one after the
// other would write it; up to a stop, after which nothing more starts.
struct Runs {
    std::vector<Result> results; // in the list's order, without the runs a stop ended
    Stop stop;
    std::vector<Target> notStarted;
};

class Runner {
public:
    Runner(const std::vector<Target>& targets, const Options& options, std::FILE* info,
           std::FILE* err, CallOutputs& outputs)
        : fTargets(targets), fOptions(options), fInfo(info), fErr(err), fOutputs(outputs),
          fSeveral(options.target == Options::Target::All),
          fJobs(std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)),
                                      targets.size())),
          fMode(ProgressDisplay::modeFor(err, options.quiet)),
          fWidth(ProgressDisplay::terminalWidth(err)), fStarted(targets.size(), false),
          fRunning(targets.size(), false),
          fDone(targets.size()), fRunOutputs{fOutputs.report, options.verbose,
                                             options.changesFile.has_value(),
                                             options.csvSeparator} {
        if (fJobs > 1 && fMode == ProgressDisplay::Mode::Bar)
            fBoard.emplace(err);
    }

    Runs run() {
        if (fJobs <= 1) {
            work();
        } else {
            std::vector<std::jthread> workers;
            for (std::size_t i = 0; i < fJobs; ++i)
                workers.emplace_back([this] { work(); });
        }
        for (std::size_t i = 0; i < fTargets.size(); ++i)
            if (!fStarted[i])
                fRuns.notStarted.push_back(fTargets[i]);
        if (fSeveral)
            writeAbove([&] { print(fInfo, "\n" + resultsTable(fRuns.results)); });
        return std::move(fRuns);
    }

private:
    // Takes the databases one after the other until none is left or a stop came.
    void work() {
        while (const auto next = take()) {
            Result result = runOne(*next);
            finished(*next, std::move(result));
        }
    }

    // The first database not started that no running one may share a file with; waits while
    // every one left must wait for a running one.
    std::optional<std::size_t> take() {
        std::unique_lock lock(fMutex);
        for (;;) {
            // A stop asked for between two databases leaves the rest unstarted.
            if (platform::interruptRequested()) {
                if (!fRuns.stop.signal)
                    fRuns.stop.signal = stopSignal(platform::interruptSignal());
                return std::nullopt;
            }
            bool anyLeft = false;
            for (std::size_t i = 0; i < fTargets.size(); ++i) {
                if (fStarted[i])
                    continue;
                anyLeft = true;
                if (sharesFileWithRunning(i))
                    continue;
                fStarted[i] = fRunning[i] = true;
                return i;
            }
            if (!anyLeft)
                return std::nullopt;
            fChanged.wait(lock);
        }
    }

    bool sharesFileWithRunning(std::size_t i) const {
        for (std::size_t j = 0; j < fTargets.size(); ++j)
            if (fRunning[j] && mayShareFile(fTargets[i], fTargets[j]))
                return true;
        return false;
    }

    Result runOne(std::size_t i) {
        const Target& target = fTargets[i];
        std::optional<ProgressDisplay> progress;
        std::optional<int> slot;
        if (fBoard) {
            slot = fBoard->add();
            progress.emplace(*fBoard, *slot, fWidth);
        } else {
            // Several at once away from a terminal: a line for each finished database instead.
            progress.emplace(fErr, fJobs > 1 ? ProgressDisplay::Mode::Off : fMode, fWidth);
        }
        if (fSeveral)
            progress->setLabel(target.label);
        Result result;
        try {
            result = convertOne(target, fOptions, fRunOutputs, *progress);
        } catch (const std::exception& e) {
            result = Result();
            result.target = target;
            result.message = errorText(e);
        }
        progress->finish();
        if (slot)
            fBoard->remove(*slot);
        return result;
    }

    void finished(std::size_t i, Result result) {
        const std::lock_guard lock(fMutex);
        fRunning[i] = false;
        if (fJobs > 1 && fMode == ProgressDisplay::Mode::Lines)
            print(fErr, fTargets[i].label + ": " +
                            (result.interruptedBy ? std::string("stopped, rolled back")
                                                  : outcomeName(result.outcome)) +
                            "\n");
        fDone[i] = std::move(result);
        // Told in the list's order: each waits for those before it.
        while (fTold < fDone.size() && fDone[fTold]) {
            tell(*fDone[fTold]);
            fDone[fTold].reset();
            ++fTold;
        }
        fChanged.notify_all();
    }

    // What a finished database's run leaves: its messages and lines, its parts of the outputs.
    void tell(Result& result) {
        if (result.interruptedBy) {
            fRuns.stop.signal = fRuns.stop.signal ? fRuns.stop.signal : result.interruptedBy;
            fRuns.stop.databases.push_back(result.target.label);
            return;
        }
        writeAbove([&] {
            if (!result.message.empty())
                printError(fErr, result.target.label + ": " + result.message);
            if (!result.changes.empty()) {
                if (fSeveral)
                    print(fInfo, "Changes in " + result.target.label + ":\n");
                const auto problem = result.changes.replay(
                    [this](std::string_view piece) { print(fInfo, shownOn(fInfo, piece)); });
                if (problem)
                    printError(fErr,
                               result.target.label + ": the changes cannot be shown: " + *problem);
                print(fInfo, "\n");
            }
            if (result.outcome == Outcome::LeftAlone ||
                (!fSeveral && result.outcome != Outcome::Failed))
                print(fInfo, summaryText(result));
            flush(fInfo);
        });
        result.changes = Spool();
        fOutputs.add(result);
        fRuns.results.push_back(std::move(result));
    }

    void writeAbove(const std::function<void()>& write) {
        if (fBoard)
            fBoard->writeAbove(write);
        else
            write();
    }

    const std::vector<Target>& fTargets;
    const Options& fOptions;
    std::FILE* fInfo;
    std::FILE* fErr;
    CallOutputs& fOutputs;
    const bool fSeveral;
    const std::size_t fJobs;
    const ProgressDisplay::Mode fMode;
    const int fWidth;
    std::optional<ProgressBoard> fBoard;

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<bool> fStarted;
    std::vector<bool> fRunning;
    std::vector<std::optional<Result>> fDone;
    std::size_t fTold = 0;
    Runs fRuns;
    const RunOutputs fRunOutputs;
};

bool anyCommitted(const std::vector<Result>& results) {
    for (const auto& r : results)
        if (r.outcome == Outcome::Converted)
            return true;
    return false;
}

// An output that failed after the runs: a failure of the call when nothing was committed, else
// the conversion stands (exit 4) and the message says so first.
void outputFailed(const std::string& problem, const std::vector<Result>& results, std::FILE* err,
                  bool& failed, bool& afterCommit) {
    const bool committed = anyCommitted(results);
    printError(err, committed ? "the conversion is committed, but the output failed: " + problem
                              : problem + " (nothing was committed)");
    (committed ? afterCommit : failed) = true;
}

// The report and the change map finished: their files closed, or what waits for standard output
// written after everything else there.
void finishOutputs(const Options& options, CallOutputs& outputs, const std::vector<Result>& results,
                   std::FILE* err, bool& failed, bool& afterCommit) {
    const std::string leading = options.reportFormat == ReportFormat::Csv ? "" : "\n";
    if (const auto problem = outputs.reportFile.finish(leading))
        outputFailed(*problem, results, err, failed, afterCommit);
    if (outputs.changesFile) {
        outputs.beginChangeMap();
        if (const auto problem = outputs.changesFile->finish())
            outputFailed(*problem, results, err, failed, afterCommit);
    }
}

// What the call wrote to standard output arrived (a full disk, a closed pipe say otherwise).
void finishStandardOutput(std::FILE* out, const std::vector<Result>& results, std::FILE* err,
                          bool& failed, bool& afterCommit) {
    if (const auto reason = finishOutput(out))
        outputFailed("cannot write standard output: " + *reason, results, err, failed, afterCommit);
}

} // namespace

int runConverter(const Options& options, std::FILE* out, std::FILE* err) {
    auto fail = [&](const std::string& message, int code) {
        printError(err, message);
        return code;
    };

    // Nothing else is written: a failure of standard output is the call's failure.
    auto finishAlone = [&](int code) {
        if (const auto reason = finishOutput(out))
            return fail("cannot write standard output: " + *reason, kExitFailed);
        return code;
    };
    if (options.help) {
        print(out, helpText());
        return finishAlone(kExitSuccess);
    }
    if (options.version) {
        print(out, std::string(kProgram) + " " + platform::kVersion + "\n");
        return kExitSuccess;
    }
    try {
        if (options.list)
            return finishAlone(listDatabases(out));
    } catch (const platform::RegistryFileError& e) {
        return fail(e.what(), kExitSettings);
    } catch (const std::exception& e) {
        return fail("cannot read the database list: " + errorText(e), kExitFailed);
    }
    if (const auto refusal = refusalBeforeStart(options))
        return fail(refusal->second, refusal->first);

    Targets targets;
    try {
        targets = resolveTargets(options);
    } catch (const platform::RegistryFileError& e) {
        return fail(e.what(), kExitSettings);
    } catch (const std::exception& e) {
        return fail("cannot read the suite's settings: " + errorText(e), kExitFailed);
    }
    if (targets.failure != kExitSuccess)
        return fail(targets.message, targets.failure);
    if (const auto refusal = outputRefusal(options, targets.list))
        return fail(*refusal, kExitUsage);

    // A CSV report or change map on standard output stays a valid CSV file: everything else goes
    // aside.
    const bool csvOnStdout =
        (options.reportOnStandardOutput() && options.reportFormat == ReportFormat::Csv) ||
        options.changesOnStandardOutput();
    std::FILE* info = csvOnStdout ? err : out;
    if (const std::string note = data::embeddedEngineNote(); options.verbose && !note.empty())
        print(err, note + "\n");
    CallOutputs outputs(options, out);
    Runs runs = Runner(targets.list, options, info, err, outputs).run();

    bool failed = false, afterCommit = false, commitUnknown = false;
    for (const auto& r : runs.results) {
        failed = failed || r.outcome == Outcome::Failed;
        afterCommit = afterCommit || r.outcome == Outcome::ReportFailed;
        commitUnknown = commitUnknown || r.commitUnknown;
    }
    finishOutputs(options, outputs, runs.results, err, failed, afterCommit);
    finishStandardOutput(out, runs.results, err, failed, afterCommit);

    // A stop that came once the last run had begun its commit: everything of it is written.
    if (!runs.stop.signal && platform::interruptRequested())
        runs.stop.signal = stopSignal(platform::interruptSignal());

    if (runs.stop.signal) {
        print(err, interruptedLine(runs.stop, runs.results, runs.notStarted,
                                   options.target == Options::Target::All));
        return kExitInterruptedBase + runs.stop.signal;
    }
    // Worse than a failure: nobody can say what the database holds.
    if (commitUnknown)
        return kExitCommitUnknown;
    if (failed)
        return kExitFailed;
    if (afterCommit)
        return kExitReportFailed;
    return kExitSuccess;
}

int converterMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Options options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& e) {
        print(err, std::string(kProgram) + ": " + e.what() + "\n" +
                       "Try 'vellicor-convert --help' for more information.\n");
        return kExitUsage;
    }
    return runConverter(options, out, err);
}

} // namespace convert

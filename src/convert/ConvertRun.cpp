#include "convert/ConvertRun.h"

#include "convert/ChangeMap.h"
#include "convert/ConsoleText.h"
#include "convert/ConvertLog.h"
#include "convert/ConvertOne.h"
#include "convert/ConvertReport.h"
#include "convert/ConvertSummary.h"
#include "convert/ConvertTargets.h"
#include "convert/Output.h"
#include "convert/OutputFile.h"
#include "convert/Progress.h"
#include "convert/SafetyFiles.h"
#include "convert/SummaryFile.h"
#include "convert/UndoCommand.h"

#include "data/DatabaseLocation.h"
#include "data/EmbeddedEngine.h"
#include "platform/Interrupt.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "platform/Version.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace convert {

namespace {

constexpr const char* kProgram = "vellicor-convert";
const std::string kReportFile = "report file";
const std::string kChangesFile = "change map file";
const std::string kSummaryFile = "summary file";

// Names given by the operator (a --location, an entry's name) and texts of the database reach a
// terminal with their control characters shown, never as escape sequences it would run.
void printError(std::FILE* err, const std::string& message) {
    print(err, shownOn(err, std::string(kProgram) + ": " + message + "\n"));
}

// What must hold before any database is touched; the exit code and message when it does not.
std::optional<std::pair<int, std::string>> refusalBeforeStart(const Options& options) {
    // As the window refuses without the tick.
    if (!options.dryRun && !options.backupDone && !options.backupFolder)
        return std::pair(int(kExitRefused),
                         std::string("Please do a backup before continuing\n(confirm it with "
                                     "--backup-done, let the converter make one with --backup-to "
                                     "FOLDER, or preview the changes with --dry-run)"));
    return std::nullopt;
}

// The outputs of the call that take every database's part in the list's order, opened before
// anything changes.
struct CallOutputs {
    CallOutputs(const Options& options, std::FILE* out, OutputGuard callGuard, Output report,
                std::optional<Output> changes)
        : guard(std::move(callGuard)), csvStyle{options.csvSeparator, options.csvByteOrderMark},
          report(options.reportFormat, options.several(), csvStyle),
          reportFile(std::move(report), out, true) {
        if (changes)
            changesFile.emplace(std::move(*changes), out, false);
    }

    // A database's part of the report and the change map, taken from its result; each file is
    // then whole up to this database and put in its place.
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
        // A failure here is kept by the output and told when the call finishes it.
        reportFile.publish();
        if (changesFile)
            changesFile->publish();
    }

    void beginChangeMap() {
        if (changesFile && !changesFile->begun())
            changesFile->write(changeMapHeader(csvStyle));
    }

    // The call's databases, settings files, report and change map: what the backups and undo
    // records are never written over either.
    OutputGuard guard;
    CsvStyle csvStyle;
    ReportLayout report;
    OrderedOutput reportFile;
    bool anyReportRows = false; // whether a database before had rows in the report
    std::optional<OrderedOutput> changesFile;
};

// The report and the change map opened before anything changes: each is refused when it would
// be written over a database of the call or of the settings' list, a settings file, the other
// output, or an earlier run's record (without --overwrite).
std::unique_ptr<CallOutputs> openOutputs(const Options& options, const std::vector<Target>& targets,
                                         std::FILE* out) {
    const std::string reportName = options.reportFile.value_or(kStandardOutput);
    OutputGuard guard = OutputGuard::forCall(targets);
    Output report = Output::open(reportName, kReportFile, guard, options.overwrite, out);
    guard.addOutput(reportName, kReportFile);
    std::optional<Output> changes;
    if (options.changesFile) {
        changes.emplace(
            Output::open(*options.changesFile, kChangesFile, guard, options.overwrite, out));
        guard.addOutput(*options.changesFile, kChangesFile);
    }
    // The summary is appended to (a re-run adds its records), but guarded as every output is.
    if (options.summaryFile) {
        if (auto refusal = guard.refusal(*options.summaryFile, kSummaryFile))
            throw OutputRefused(*refusal);
        guard.addOutput(*options.summaryFile, kSummaryFile);
    }
    return std::make_unique<CallOutputs>(options, out, std::move(guard), std::move(report),
                                         std::move(changes));
}

// The night's records of the call: the summary file (when asked for) and the converter's log,
// a line each as a database is told.
struct NightRecords {
    NightRecords(const Options& options, std::chrono::system_clock::time_point callStart)
        : log(options.logFile) {
        if (options.summaryFile)
            summary.emplace(*options.summaryFile, callStart);
    }

    void told(const Result& result) {
        if (summary)
            summary->add(result);
        log.told(result);
    }
    void notStarted(const Target& target) {
        if (summary)
            summary->addNotStarted(target);
        log.notStarted(target);
    }

    std::optional<SummaryFile> summary;
    ConvertLog log;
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
           std::FILE* err, CallOutputs& outputs, NightRecords& records)
        : fTargets(targets), fOptions(options), fInfo(info), fErr(err), fOutputs(outputs),
          fRecords(records), fSeveral(options.several()),
          fJobs(std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)),
                                      targets.size())),
          fMode(ProgressDisplay::modeFor(err, options.quiet)),
          fWidth(ProgressDisplay::terminalWidth(err)), fStarted(targets.size(), false),
          fRunning(targets.size(), false),
          fDone(targets.size()), fRunOutputs{fOutputs.report,
                                             options.verbose,
                                             options.changesFile.has_value(),
                                             options.csvSeparator,
                                             options.changesFinalOnly,
                                             &fOutputs.guard} {
        // Several databases on a terminal: the board, with the night's overall line.
        if (fSeveral && fMode == ProgressDisplay::Mode::Bar)
            fBoard.emplace(err, targets.size(), ProgressBoard::Size{}, ProgressBoard::Clock{},
                           true);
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
            if (!fStarted[i]) {
                fRuns.notStarted.push_back(fTargets[i]);
                fRecords.notStarted(fTargets[i]);
            }
        if (fSeveral)
            writeAbove([&] {
                print(fInfo,
                      shownOn(fInfo, "\n" + resultsTable(fRuns.results) + savedFilesTable()));
            });
        // The board ends with its overall line, left on the terminal.
        fBoard.reset();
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
        const auto startedAt = std::chrono::system_clock::now();
        const auto start = std::chrono::steady_clock::now();
        Result result;
        if (!target.duplicateOf.empty()) {
            // Named twice: converting it again would find it converted before.
            result.target = target;
            result.outcome = Outcome::Duplicate;
        } else {
            result = runProgress(target);
        }
        result.started = startedAt;
        result.duration = std::chrono::steady_clock::now() - start;
        return result;
    }

    Result runProgress(const Target& target) {
        std::optional<ProgressDisplay> progress;
        std::optional<int> slot;
        if (fBoard) {
            slot = fBoard->add(shownOn(fErr, target.label));
            progress.emplace(*fBoard, *slot, fWidth);
        } else {
            // Several at once away from a terminal: a line for each finished database instead.
            progress.emplace(fErr, fJobs > 1 ? ProgressDisplay::Mode::Off : fMode, fWidth);
        }
        if (fSeveral)
            progress->setLabel(shownOn(fErr, target.label));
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
        if (fSeveral && fMode != ProgressDisplay::Mode::Off) {
            // A line per finished database as it finishes, kept above the board on a terminal.
            const bool failed = result.outcome == Outcome::Failed && !result.interruptedBy;
            std::string line = fTargets[i].label + ": " +
                               (result.interruptedBy ? std::string("stopped, rolled back")
                                                     : outcomeName(result.outcome)) +
                               (result.outcome == Outcome::Duplicate
                                    ? " of " + fTargets[i].duplicateOf + ", not converted twice"
                                    : " in " + durationText(result.duration));
            if (failed && !result.message.empty())
                line += ": " + oneLine(result.message);
            if (fBoard)
                fBoard->finished(failed, shownOn(fErr, line));
            else if (fMode == ProgressDisplay::Mode::Lines)
                print(fErr, shownOn(fErr, line + "\n"));
        }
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
        fRecords.told(result);
        if (result.interruptedBy) {
            fRuns.stop.signal = fRuns.stop.signal ? fRuns.stop.signal : result.interruptedBy;
            fRuns.stop.databases.push_back(result.target.label);
            return;
        }
        writeAbove([&] {
            if (!result.message.empty()) {
                // A single --location's messages name the location themselves.
                const bool named =
                    fSeveral || result.target.label != platform::toUtf8(result.target.server);
                printError(fErr, (named ? result.target.label + ": " : "") + result.message);
            }
            if (!result.changes.empty()) {
                if (fSeveral)
                    print(fInfo, shownOn(fInfo, "Changes in " + result.target.label + ":\n"));
                const auto problem = result.changes.replay(
                    [this](std::string_view piece) { print(fInfo, shownOn(fInfo, piece)); });
                if (problem)
                    printError(fErr,
                               result.target.label + ": the changes cannot be shown: " + *problem);
                print(fInfo, "\n");
            }
            if (result.outcome == Outcome::LeftAlone || result.outcome == Outcome::Duplicate ||
                (!fSeveral && result.outcome != Outcome::Failed))
                print(fInfo, shownOn(fInfo, summaryText(result)));
            if (!fSeveral)
                print(fInfo,
                      shownOn(fInfo, savedFilesLines(result.backup, result.undoRecord, "  ")));
            flush(fInfo);
        });
        result.changes = Spool();
        fOutputs.add(result);
        fRuns.results.push_back(std::move(result));
    }

    // Each database's backup and undo record, under the table.
    std::string savedFilesTable() const {
        std::string text;
        for (const auto& r : fRuns.results)
            if (const std::string lines = savedFilesLines(r.backup, r.undoRecord, "    ");
                !lines.empty())
                text += "  " + r.target.label + ":\n" + lines;
        return text.empty() ? text : "Backups and undo records:\n" + text;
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
    NightRecords& fRecords;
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

// What the steps of a call found, for its exit code: a failure where nothing was committed (a
// database, or an output of a dry run) outweighs one after a commit.
struct CallStatus {
    bool failed = false;
    bool afterCommit = false;
    bool commitUnknown = false;

    CallStatus& operator|=(const CallStatus& other) {
        failed = failed || other.failed;
        afterCommit = afterCommit || other.afterCommit;
        commitUnknown = commitUnknown || other.commitUnknown;
        return *this;
    }
    // Worse than a failure is a commit nobody can say landed: the database must be looked at.
    int exitCode() const {
        return commitUnknown ? kExitCommitUnknown
               : failed      ? kExitFailed
               : afterCommit ? kExitReportFailed
                             : kExitSuccess;
    }
};

CallStatus statusOf(const std::vector<Result>& results) {
    CallStatus status;
    for (const auto& r : results) {
        status.failed = status.failed || r.outcome == Outcome::Failed;
        status.afterCommit = status.afterCommit || r.outcome == Outcome::ReportFailed;
        status.commitUnknown = status.commitUnknown || r.commitUnknown;
    }
    return status;
}

// An output that failed after the runs: a failure of the call when nothing was committed, else
// the conversion stands (exit 4) and the message says so first.
CallStatus outputFailed(const std::string& problem, const std::vector<Result>& results,
                        std::FILE* err) {
    const bool committed = anyCommitted(results);
    printError(err, committed ? "the conversion is committed, but the output failed: " + problem
                              : problem + " (nothing was committed)");
    return committed ? CallStatus{.afterCommit = true} : CallStatus{.failed = true};
}

// The report and the change map finished: their files in their places a last time, or what
// waits for standard output written after everything else there.
CallStatus finishOutputs(const Options& options, CallOutputs& outputs,
                         const std::vector<Result>& results, std::FILE* err) {
    CallStatus status;
    const std::string leading = options.reportFormat == ReportFormat::Csv ? "" : "\n";
    if (const auto problem = outputs.reportFile.finish(leading))
        status |= outputFailed(*problem, results, err);
    if (outputs.changesFile) {
        outputs.beginChangeMap();
        if (const auto problem = outputs.changesFile->finish())
            status |= outputFailed(*problem, results, err);
    }
    return status;
}

// What the call wrote to standard output arrived (a full disk, a closed pipe say otherwise).
CallStatus finishStandardOutput(std::FILE* out, const std::vector<Result>& results,
                                std::FILE* err) {
    if (const auto reason = finishOutput(out))
        return outputFailed("cannot write standard output: " + *reason, results, err);
    return {};
}

// The call's runs and what they leave; the exit code.
int runAndFinish(const Options& options, const std::vector<Target>& targets, CallOutputs& outputs,
                 NightRecords& records, std::FILE* out, std::FILE* err);

} // namespace

int runConverter(const Options& options, std::FILE* out, std::FILE* err,
                 const std::vector<std::string>& arguments) {
    const auto callStart = std::chrono::system_clock::now();
    const auto started = std::chrono::steady_clock::now();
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
        return finishAlone(kExitSuccess);
    }
    try {
        if (options.list)
            return finishAlone(listDatabases(out));
    } catch (const platform::RegistryFileError& e) {
        return fail(e.what(), kExitSettings);
    } catch (const std::exception& e) {
        return fail("cannot read the database list: " + errorText(e), kExitFailed);
    }
    if (options.undoRecord)
        return runUndo(options, out, err);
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
    if (targets.list.empty()) {
        // Nothing to do (no failure in a --failed-in summary): said, and no failure.
        printError(err, targets.message);
        return kExitSuccess;
    }
    std::unique_ptr<CallOutputs> outputs;
    try {
        outputs = openOutputs(options, targets.list, out);
    } catch (const OutputRefused& e) {
        return fail(e.what(), kExitUsage);
    }
    NightRecords records(options, callStart);
    if (records.summary)
        if (const auto problem = records.summary->problem())
            return fail(*problem, kExitUsage);
    records.log.started(arguments, targets.list.size());
    const int code = runAndFinish(options, targets.list, *outputs, records, out, err);
    records.log.ended(code, std::chrono::steady_clock::now() - started);
    return code;
}

namespace {

int runAndFinish(const Options& options, const std::vector<Target>& targets, CallOutputs& outputs,
                 NightRecords& records, std::FILE* out, std::FILE* err) {
    // A CSV report or change map on standard output stays a valid CSV file: everything else goes
    // aside.
    const bool csvOnStdout =
        (options.reportOnStandardOutput() && options.reportFormat == ReportFormat::Csv) ||
        options.changesOnStandardOutput();
    std::FILE* info = csvOnStdout ? err : out;
    if (const std::string note = data::embeddedEngineNote(); options.verbose && !note.empty())
        print(err, note + "\n");
    Runs runs = Runner(targets, options, info, err, outputs, records).run();

    CallStatus status = statusOf(runs.results);
    status |= finishOutputs(options, outputs, runs.results, err);
    status |= finishStandardOutput(out, runs.results, err);
    if (records.summary)
        if (const auto problem = records.summary->finish())
            status |= outputFailed(*problem, runs.results, err);

    // A stop that came once the last run had begun its commit: everything of it is written.
    if (!runs.stop.signal && platform::interruptRequested())
        runs.stop.signal = stopSignal(platform::interruptSignal());

    if (runs.stop.signal) {
        print(err, shownOn(err, interruptedLine(runs.stop, runs.results, runs.notStarted,
                                                options.several())));
        return kExitInterruptedBase + runs.stop.signal;
    }
    return status.exitCode();
}

} // namespace

int converterMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Options options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& e) {
        print(err, shownOn(err, std::string(kProgram) + ": " + e.what() + "\n" +
                                    "Try 'vellicor-convert --help' for more information.\n"));
        return kExitUsage;
    }
    return runConverter(options, out, err, args);
}

} // namespace convert

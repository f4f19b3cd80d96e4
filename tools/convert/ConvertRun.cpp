#include "ConvertRun.h"

#include "ChangeMap.h"
#include "ConsoleText.h"
#include "ConvertOne.h"
#include "ConvertReport.h"
#include "ConvertSummary.h"
#include "ConvertTargets.h"
#include "OutputFile.h"
#include "Progress.h"

#include "data/DatabaseLocation.h"
#include "data/EmbeddedEngine.h"
#include "platform/Interrupt.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "platform/Version.h"

#include <csignal>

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

// The runs of one call, in the order of the targets, up to a stop.
struct Runs {
    std::vector<Result> results;
    Stop stop;
    std::size_t next = 0; // the first target not started
};

Runs runTargets(const std::vector<Target>& targets, const Options& options, std::FILE* info,
                std::FILE* err) {
    const bool several = options.target == Options::Target::All;
    const auto mode = ProgressDisplay::modeFor(err, options.quiet);
    const int width = ProgressDisplay::terminalWidth(err);
    Runs runs;
    for (; runs.next < targets.size(); ++runs.next) {
        const Target& target = targets[runs.next];
        // A stop asked for between two databases leaves the rest unstarted.
        if (platform::interruptRequested()) {
            runs.stop.signal =
                platform::interruptSignal() > 0 ? platform::interruptSignal() : SIGINT;
            break;
        }
        ProgressDisplay progress(err, mode, width);
        if (several)
            progress.setLabel(target.label);
        Result result = convertOne(target, options, progress);
        progress.finish();
        if (result.interruptedBy) {
            runs.stop = {result.interruptedBy, target.label};
            ++runs.next;
            break;
        }
        if (!result.message.empty())
            printError(err, result.target.label + ": " + result.message);
        if (!result.changes.empty()) {
            std::string text = several ? "Changes in " + result.target.label + ":\n" : "";
            for (const auto& line : result.changes)
                text += line + "\n";
            print(info, shownOn(info, text + "\n"));
        }
        if (result.outcome == Outcome::LeftAlone || (!several && result.outcome != Outcome::Failed))
            print(info, summaryText(result));
        flush(info);
        runs.results.push_back(std::move(result));
    }
    if (several)
        print(info, "\n" + resultsTable(runs.results));
    return runs;
}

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

// Writes a file after the runs, or standard output for "-" (checked when it is finished).
void writeAfterRuns(const std::string& file, const std::string& text, const std::string& what,
                    const std::vector<Result>& results, std::FILE* out, std::FILE* err,
                    bool& failed, bool& afterCommit) {
    if (file == kStandardOutput) {
        print(out, text);
        return;
    }
    if (const auto problem = writeFile(file, text, what))
        outputFailed(*problem, results, err, failed, afterCommit);
}

CsvStyle csvStyle(const Options& options) {
    return {options.csvSeparator, options.csvByteOrderMark};
}

void writeReport(const Options& options, const std::vector<Result>& results, std::FILE* out,
                 std::FILE* err, bool& failed, bool& afterCommit) {
    std::vector<DatabaseReport> reports;
    for (const auto& r : results)
        if (r.rows)
            reports.push_back({r.target.label, *r.rows});
    if (reports.empty())
        return;
    const bool several = options.target == Options::Target::All;
    const std::string report =
        formatReport(reports, options.reportFormat, several, csvStyle(options));
    if (!options.reportOnStandardOutput()) {
        writeAfterRuns(*options.reportFile, report, kReportFile, results, out, err, failed,
                       afterCommit);
    } else if (!report.empty()) {
        if (options.reportFormat != ReportFormat::Csv)
            print(out, "\n");
        print(out, shownOn(out, report));
    }
}

// The change map of every run that committed (or, for a dry run, previewed); a database left
// alone or failed has no lines.
void writeChangeMap(const Options& options, const std::vector<Result>& results, std::FILE* out,
                    std::FILE* err, bool& failed, bool& afterCommit) {
    if (!options.changesFile)
        return;
    std::string map = changeMapHeader(csvStyle(options));
    for (const auto& r : results)
        if (r.outcome == Outcome::Converted || r.outcome == Outcome::ReportFailed ||
            r.outcome == Outcome::Previewed)
            map += changeMapLines(r.target.label, r.outcome == Outcome::Previewed, r.changeMap,
                                  options.csvSeparator);
    writeAfterRuns(*options.changesFile, map, kChangesFile, results, out, err, failed, afterCommit);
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
    Runs runs = runTargets(targets.list, options, info, err);

    bool failed = false, afterCommit = false;
    for (const auto& r : runs.results) {
        failed = failed || r.outcome == Outcome::Failed;
        afterCommit = afterCommit || r.outcome == Outcome::ReportFailed;
    }
    writeReport(options, runs.results, out, err, failed, afterCommit);
    writeChangeMap(options, runs.results, out, err, failed, afterCommit);
    finishStandardOutput(out, runs.results, err, failed, afterCommit);

    // A stop that came once the last run had begun its commit: everything of it is written.
    if (!runs.stop.signal && platform::interruptRequested())
        runs.stop.signal = platform::interruptSignal() > 0 ? platform::interruptSignal() : SIGINT;

    if (runs.stop.signal) {
        const std::vector<Target> notStarted(targets.list.begin() + runs.next, targets.list.end());
        print(err, interruptedLine(runs.stop, runs.results, notStarted,
                                   options.target == Options::Target::All));
        return kExitInterruptedBase + runs.stop.signal;
    }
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

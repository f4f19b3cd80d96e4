#include "ConvertRun.h"

#include "ChangeMap.h"
#include "ConsoleText.h"
#include "ConvertOne.h"
#include "ConvertReport.h"
#include "ConvertSummary.h"
#include "ConvertTargets.h"
#include "OutputFile.h"
#include "Progress.h"

#include "platform/Interrupt.h"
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
    for (const auto& [file, what] :
         {std::pair(options.reportFile, kReportFile), std::pair(options.changesFile, kChangesFile)})
        if (file)
            if (auto problem = checkWritable(*file, what))
                return std::pair(int(kExitUsage), *problem);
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
            print(info, text + "\n");
        }
        if (result.outcome == Outcome::LeftAlone || (!several && result.outcome != Outcome::Failed))
            print(info, summaryText(result));
        std::fflush(info);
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

// Writes a file after the runs. A failure is a failure of the call when nothing was committed,
// else it leaves the conversion standing (exit 4).
void writeAfterRuns(const std::string& file, const std::string& text, const std::string& what,
                    const std::vector<Result>& results, std::FILE* err, bool& failed,
                    bool& afterCommit) {
    const auto problem = writeFile(file, text, what);
    if (!problem)
        return;
    const bool committed = anyCommitted(results);
    printError(err, *problem + (committed ? " (the conversion is committed)" : ""));
    (committed ? afterCommit : failed) = true;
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
    const std::string report = formatReport(reports, options.reportFormat, several);
    if (options.reportFile) {
        writeAfterRuns(*options.reportFile, report, kReportFile, results, err, failed, afterCommit);
    } else if (!report.empty()) {
        if (options.reportFormat != ReportFormat::Csv)
            print(out, "\n");
        // A terminal would run an escape sequence in a description; a file gets the exact text.
        print(out, isTerminal(out) ? displayLines(report) : report);
    }
}

// The change map of every run that committed (or, for a dry run, previewed); a database left
// alone or failed has no lines.
void writeChangeMap(const Options& options, const std::vector<Result>& results, std::FILE* err,
                    bool& failed, bool& afterCommit) {
    if (!options.changesFile)
        return;
    std::string map = changeMapHeader();
    for (const auto& r : results)
        if (r.outcome == Outcome::Converted || r.outcome == Outcome::ReportFailed ||
            r.outcome == Outcome::Previewed)
            map += changeMapLines(r.target.label, r.outcome == Outcome::Previewed, r.changeMap);
    writeAfterRuns(*options.changesFile, map, kChangesFile, results, err, failed, afterCommit);
}

} // namespace

int runConverter(const Options& options, std::FILE* out, std::FILE* err) {
    auto fail = [&](const std::string& message, int code) {
        printError(err, message);
        return code;
    };

    if (options.help) {
        print(out, helpText());
        return kExitSuccess;
    }
    if (options.version) {
        print(out, std::string(kProgram) + " " + platform::kVersion + "\n");
        return kExitSuccess;
    }
    try {
        if (options.list)
            return listDatabases(out);
    } catch (const std::exception& e) {
        return fail("cannot read the database list: " + errorText(e), kExitFailed);
    }
    if (const auto refusal = refusalBeforeStart(options))
        return fail(refusal->second, refusal->first);

    Targets targets;
    try {
        targets = resolveTargets(options);
    } catch (const std::exception& e) {
        return fail("cannot read the suite's settings: " + errorText(e), kExitFailed);
    }
    if (targets.failure != kExitSuccess)
        return fail(targets.message, targets.failure);

    // A CSV report on standard output stays a valid CSV file: everything else goes aside.
    const bool csvOnStdout = !options.reportFile && options.reportFormat == ReportFormat::Csv;
    std::FILE* info = csvOnStdout ? err : out;
    const Runs runs = runTargets(targets.list, options, info, err);

    bool failed = false, afterCommit = false;
    for (const auto& r : runs.results) {
        failed = failed || r.outcome == Outcome::Failed;
        afterCommit = afterCommit || r.outcome == Outcome::ReportFailed;
    }
    writeReport(options, runs.results, out, err, failed, afterCommit);
    writeChangeMap(options, runs.results, err, failed, afterCommit);
    std::fflush(out);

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

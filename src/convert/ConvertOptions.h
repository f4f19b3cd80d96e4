#pragma once

#include "commandline/UsageError.h"

#include <optional>
#include <string>
#include <vector>

// The command line of vellicor-convert.
namespace convert {

// Exit codes; documented in the help text and the README.
enum ExitCode : int {
    kExitSuccess = 0,       // every database converted (or previewed); --list, --help, --version
    kExitFailed = 1,        // a database could not be converted: nothing of its run remains
    kExitUsage = 2,         // the command line is wrong (unknown option or database name...)
    kExitRefused = 3,       // a change was asked for without --backup-done
    kExitReportFailed = 4,  // converted and committed, but the report could not be produced
    kExitSettings = 5,      // the suite's settings exist but cannot be read (a settings file)
    kExitCommitUnknown = 6, // a commit's answer was lost and a look could not tell its outcome
    kExitInterruptedBase = 128, // stopped by a signal: 128 + its number, as the shell counts
};

enum class ReportFormat { Text, Csv };

// The most databases --jobs converts at once: each holds a connection and a server's attention.
inline constexpr int kMaxJobs = 64;

struct Options {
    enum class Target {
        Current,  // the suite's current database, found as the desktop program finds it
        Named,    // an entry of the settings' database list
        Location, // a location given directly
        All,      // every entry of the database list
    };
    Target target = Target::Current;
    std::string databaseName; // UTF-8, with Target::Named: the first name given
    std::string location;     // UTF-8, with Target::Location

    bool list = false;
    bool help = false;
    bool version = false;
    bool backupDone = false;
    bool dryRun = false;
    bool verbose = false;
    bool quiet = false;
    bool again = false;     // convert a database converted before
    bool overwrite = false; // replace output files that hold something (an earlier run's record)
    std::optional<std::string> reportFile;  // "-": standard output, as without the option
    std::optional<std::string> changesFile; // the change map; "-": standard output
    ReportFormat reportFormat = ReportFormat::Text;
    char csvSeparator = ','; // ';' for spreadsheets whose locale takes the comma as decimal point
    bool csvByteOrderMark = false; // for spreadsheets that take a file without one as ANSI
    int jobs = 1;                  // with --all: how many databases are converted at once

    // A backup through the engine's services manager before each conversion, into this folder
    // (the server's, for a server location); it stands in for --backup-done.
    std::optional<std::string> backupFolder;
    // An undo record of each committed conversion, written into this folder before the commit.
    std::optional<std::string> undoFolder;
    // Puts back what the conversion of this undo record changed (--undo RECORD).
    std::optional<std::string> undoRecord;

    // A selection of the list's entries, in the order given (Target::Named): every --database,
    // then the names of --databases-from, then those that failed in --failed-in's summary.
    std::vector<std::string> databaseNames;       // UTF-8, as given
    std::optional<std::string> databasesFromFile; // one entry name a line
    std::optional<std::string> failedInFile;      // a summary file written with --summary
    // The night's records: a JSON line per database (--summary) and a change map level.
    std::optional<std::string> summaryFile;
    bool changesFinalOnly = false;      // --changes-level final: no rows of pass 1
    std::optional<std::string> logFile; // the converter's log instead of the week's file
    // Whether several databases are converted in this call (a table at the end, names in front).
    bool several() const;

    // Where the duplicate description report and the change map go.
    bool reportOnStandardOutput() const;
    bool changesOnStandardOutput() const;
};

// A command line that cannot be run; the message says why.
using UsageError = commandline::UsageError;

// Reads the arguments (without the program name). Options take their value as the next argument
// or after "=" ("--report=out.csv"); "--" ends the options. Throws UsageError.
Options parseArguments(const std::vector<std::string>& args);

// The --help text.
std::string helpText();

} // namespace convert

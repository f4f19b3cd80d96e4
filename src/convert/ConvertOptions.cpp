#include "convert/ConvertOptions.h"

#include "convert/OutputFile.h"

#include "commandline/CommandLine.h"

#include <map>

namespace convert {

namespace {

using commandline::refusing;

const std::map<std::string, ReportFormat> kReportFormats = {{"text", ReportFormat::Text},
                                                            {"csv", ReportFormat::Csv}};
const std::vector<std::string> kCsvSeparators = {",", ";"};

const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("empty") : std::string(); }, "");

// A name with a backslash would address a key below the entries, not an entry.
const CLI::Validator kEntryName(
    [](std::string& name) {
        return name.empty() || name.find('\\') != std::string::npos ? std::string("not an entry")
                                                                    : std::string();
    },
    "NAME");

// The converter takes no words: neither among the options nor after "--", which ends them.
const CLI::Validator kNoWord([](std::string&) { return std::string("no word is taken"); }, "");

commandline::Refusal saying(std::string text) {
    return [text = std::move(text)](const std::string&) { return text; };
}

// The options CLI11 reads into Options; values are checked as they are read. Kept: the options
// that a refusal or a later check asks about.
class CommandLine {
public:
    explicit CommandLine(Options& o);

    CLI::App app;
    CLI::Option* list = nullptr;
    CLI::Option* csvSeparator = nullptr;

private:
    void takeTarget(Options& o);
    void takeActions(Options& o);
    void takeOutputs(Options& o);
    void refuseWords();
    void keepListAlone(const CLI::Option* help);

    CLI::Option* all = nullptr;
    std::vector<std::string> words;
};

CommandLine::CommandLine(Options& o) {
    // The help text is the converter's own (helpText()), so CLI11's is turned off. Given twice,
    // an option takes its last value.
    app.set_help_flag();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    const CLI::Option* help = app.add_flag("-h,--help", o.help)->disable_flag_override();
    app.add_flag("--version", o.version)->disable_flag_override();
    list = app.add_flag("--list", o.list)->disable_flag_override();
    takeTarget(o);
    takeActions(o);
    takeOutputs(o);
    app.add_option("-j,--jobs", o.jobs)
        ->transform(refusing(
            commandline::wholeNumber(1, kMaxJobs),
            commandline::takes("--jobs", "a number from 1 to " + std::to_string(kMaxJobs))))
        ->needs(all);
    refuseWords();
    keepListAlone(help);
}

void CommandLine::takeTarget(Options& o) {
    const auto named = [&o](const std::string& name) {
        o.target = Options::Target::Named;
        o.databaseName = name;
    };
    const auto located = [&o](const std::string& location) {
        o.target = Options::Target::Location;
        o.location = location;
    };
    CLI::Option* database = app.add_option_function<std::string>("--database", named)
                                ->check(refusing(kEntryName, [](const std::string& name) {
                                    return "not a database name: \"" + name + "\"";
                                }));
    CLI::Option* location =
        app.add_option_function<std::string>("--location", located)
            ->check(refusing(kNotEmpty, saying("--location needs a database location")));
    all = app.add_flag_callback("--all", [&o] { o.target = Options::Target::All; })
              ->disable_flag_override();
    database->excludes(location)->excludes(all);
    location->excludes(all);
}

void CommandLine::takeActions(Options& o) {
    app.add_flag("--backup-done", o.backupDone)->disable_flag_override();
    app.add_flag("-n,--dry-run", o.dryRun)->disable_flag_override();
    app.add_flag("-v,--verbose", o.verbose)->disable_flag_override();
    app.add_flag("-q,--quiet", o.quiet)->disable_flag_override();
    app.add_flag("--again", o.again)->disable_flag_override();
}

void CommandLine::takeOutputs(Options& o) {
    const auto changes = [&o](const std::string& file) { o.changesFile = file; };
    const auto report = [&o](const std::string& file) { o.reportFile = file; };
    const auto format = [&o](const std::string& name) { o.reportFormat = kReportFormats.at(name); };
    const auto separator = [&o](const std::string& text) { o.csvSeparator = text.front(); };
    app.add_option_function<std::string>("--changes", changes)
        ->check(refusing(kNotEmpty, saying("--changes needs a file name")));
    app.add_option_function<std::string>("--report", report)
        ->check(refusing(kNotEmpty, saying("--report needs a file name")));
    app.add_option_function<std::string>("--report-format", format)
        ->check(refusing(CLI::IsMember(kReportFormats), [](const std::string& name) {
            return "unknown report format \"" + name + "\" (text or csv)";
        }));
    app.add_flag("--csv-bom", o.csvByteOrderMark)->disable_flag_override();
    csvSeparator = app.add_option_function<std::string>("--csv-separator", separator)
                       ->check(refusing(CLI::IsMember(kCsvSeparators), [](const std::string& text) {
                           return "unknown CSV separator \"" + text + "\" (, or ;)";
                       }));
}

void CommandLine::refuseWords() {
    app.add_option("arguments", words)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(refusing(kNoWord, [](const std::string& word) {
            return "unexpected argument \"" + word + "\"";
        }));
}

// --list only lists: any option that targets or changes a database makes no sense with it.
void CommandLine::keepListAlone(const CLI::Option* help) {
    for (CLI::Option* option : app.get_options())
        if (option != list && option != help && !option->get_positional())
            list->excludes(option);
}

void checkOutputs(const Options& o) {
    if (o.reportOnStandardOutput() && o.changesOnStandardOutput())
        throw UsageError("the report and the change map cannot both go to standard output "
                         "(give the report a file with --report FILE)");
}

void checkCsvStyle(const CommandLine& line, const Options& o) {
    const bool anyCsv = o.reportFormat == ReportFormat::Csv || o.changesFile;
    if ((line.csvSeparator->count() > 0 || o.csvByteOrderMark) && !anyCsv && !o.help)
        throw UsageError("--csv-separator and --csv-bom shape CSV output: with --report-format "
                         "csv or --changes");
}

} // namespace

Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    CommandLine line(o);
    try {
        commandline::parse(line.app, args);
    } catch (const CLI::ExcludesError&) {
        if (line.list->count() > 0)
            throw UsageError("--list takes no other options");
        throw UsageError("--database, --location and --all exclude each other");
    } catch (const CLI::RequiresError&) {
        throw UsageError("--jobs converts several databases at once: it goes with --all");
    }
    checkOutputs(o);
    checkCsvStyle(line, o);
    return o;
}

bool Options::reportOnStandardOutput() const {
    return !reportFile || *reportFile == kStandardOutput;
}

bool Options::changesOnStandardOutput() const {
    return changesFile && *changesFile == kStandardOutput;
}

std::string helpText() {
    return R"(usage: vellicor-convert [options]

Converts the point-of-sale screen layout of a shop database to the new numbering, as the
Vellicor window does, without a screen. The whole conversion of a database runs in one
transaction: it is committed when it succeeds and rolled back on any failure.

Which database (by default the suite's current database from the registry settings):
  --database NAME     the entry NAME of the settings' database list (letter case ignored)
  --location PATH     a database location: /path/shop.fdb (embedded engine) or host/port:/path
  --all               every database of the list, one after the other, each in its own
                      transaction; a failure in one does not stop the others
  --jobs N, -j N      with --all: convert up to N databases at once (1 to 64, default 1),
                      each with its own connection and transaction; the table, the report
                      and the change map list the databases in the list's order all the same
  --list              list the configured databases (* marks the current one) and stop

What to do:
  --backup-done       confirm that a backup exists; needed for every change
  --dry-run, -n       run the whole conversion, report what it would change, then roll it
                      back: the database is left untouched (no backup confirmation needed)
  --verbose, -v       also list every change: rows of repeated item keys kept or removed,
                      groups with their new numbers, old key -> new key per product
  --quiet, -q         no progress on standard error
  --again             also convert a database that was converted before (keys beginning
                      "P01"); without it such a database is left alone, since a second run
                      renumbers its groups again and re-keys what the first run left
  --changes FILE      write the change map to FILE: CSV (RFC 4180, UTF-8), one line per row
                      of a repeated key removed or kept, group renumbered, product re-keyed,
                      and product left with its old key and why; a dry run's lines are marked
                      "preview"; "-" writes it to standard output (the report then needs
                      --report FILE)
  --report FILE       write the duplicate description report to FILE instead of standard
                      output (the file is written also when the report is empty); "-" is
                      standard output
  --report-format F   text (the window's fixed-width table, the default) or csv (RFC 4180,
                      UTF-8, with a header row; with --all a first column names the database)
  --csv-separator S   the field separator of CSV output (the change map, a csv report): ","
                      (the default) or ";" for spreadsheets set to a locale whose decimal
                      mark is the comma
  --csv-bom           begin CSV output with a UTF-8 byte-order mark, for spreadsheets that
                      read a file without one in their ANSI code page
  --help, -h          this text
  --version           the program's version
  --                  ends the options

A report or change map file may not be a database being converted, nor the other output
(however the path is written: links and ".." are followed); that is a usage error.

Output: progress goes to standard error (a bar on a terminal, else one line per group);
changes, the summary and the report go to standard output (a CSV report or change map on
standard output keeps it to itself: the rest then goes to standard error). Errors go to
standard error. Texts of the database reach a file or pipe exactly as stored; on a terminal
their control characters show as "?".

The connection's user name and password are taken from ISC_USER and ISC_PASSWORD (default
SYSDBA and the suite's password); the password is never shown.

Through a server, a server that does not answer is given up, with a message that names it:
VELLICOR_CONNECT_TIMEOUT seconds for connecting (default 20), VELLICOR_ANSWER_TIMEOUT seconds
for any later answer (default 120; a statement may wait VELLICOR_LOCK_TIMEOUT more, default 30,
for a row another program holds). A signal also ends a wait for a server at once.

Exit codes:
  0  success: every database converted (or previewed with --dry-run)
  1  a database failed (not reachable, refused, or the conversion failed); nothing of that
     database's run remains
  2  usage error: unknown option, unknown database name, report or change map file not
     writable, the same file as a database or as the other output
  3  refused: a change was asked for without --backup-done
  4  converted and committed, but the duplicate description report could not be produced
     or written, or the change map or standard output could not be written (a full disk,
     a closed pipe); without a commit (a dry run) such a failure is exit 1
  5  the settings cannot be read: a settings file or its folder that this user may not
     read, or a settings file that is damaged (the message names it)
  6  the commit of a database was sent but its answer did not come (the connection was
     lost, or the server did not answer in time), and a look on a new connection could not
     tell whether it was committed: look at the database before anything else. When the
     look can tell, the outcome is what it found: 4 committed (without the report), 1 not
     committed
  128 + N  stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP): the database being
     converted is rolled back; with --all the ones finished before stay converted. A signal
     that comes once the commit has begun lets the commit, the report and the change map
     finish: the database stays converted, and the last line says so
)";
}

} // namespace convert

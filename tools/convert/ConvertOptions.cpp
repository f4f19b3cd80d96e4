/*
 * Turns the command line into a checked Options value, or throws UsageError with a message in the
 * converter's own wording. CLI11 splits the arguments: flags land in Options directly, while
 * values land as text in Values and are checked by the take functions. Those functions run in a
 * fixed order, because the later ones read what the earlier ones stored in Options. Whether an
 * option was given is asked of the parser by its count, so an empty value is told apart from an
 * absent option. The help text is kept here too, by hand, next to the options it describes.
 */
#include "ConvertOptions.h"

#include "OutputFile.h"

#include <CLI/CLI.hpp>

#include <charconv>

namespace convert {

namespace {

// The options whose values are read as text and checked here, so that the messages are the
// converter's own.
struct Values {
    // CLI11 writes into these strings through references during the parse. They mean something
    // only for options with a count above zero; an option that was not given leaves its string
    // empty.
    std::string database, location, report, reportFormat, changes, csvSeparator, jobs;
};

// The options that take a value: an argument after one of them (without "=") is its value.
constexpr const char* kValueOptions[] = {"--database", "--location",      "--changes",
                                         "--report",   "--report-format", "--csv-separator",
                                         "--jobs"};

// Compares the whole argument, so "--report" matches but "--report=out.txt" does not: that form
// carries its value itself, and the argument after it is an option of its own.
bool takesValue(const std::string& argument) {
    for (const char* name : kValueOptions)
        if (argument == name)
            return true;
    return false;
}

// The arguments before "--", the end of the options; what follows it is no option, and the
// converter takes no other arguments.
std::vector<std::string> optionsPart(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The value is stepped over unread, so a "--" in that place is not taken for the end of
        // the options: for "--database", "--", "--list" the whole list is returned.
        if (takesValue(args[i])) {
            ++i;
            continue;
        }
        if (args[i] != "--")
            continue;
        // Words after "--" are refused here already, with the first of them named, so they never
        // reach CLI11. A "--" with nothing behind it is simply dropped: "--all", "--" gives
        // "--all".
        if (i + 1 < args.size())
            throw UsageError("unexpected argument \"" + args[i + 1] + "\"");
        return std::vector<std::string>(args.begin(), args.begin() + static_cast<long>(i));
    }
    return args;
}

// CLI11 names the option a value problem is about first in its message ("--report: 1 required
// TEXT missing", "dry-run was given a disallowed flag override").
const CLI::Option* optionOf(const CLI::App& app, const std::string& message) {
    // Leading dashes are skipped and the name runs up to the first colon or blank. In "--report: 1
    // required TEXT missing" start is 2 and end is 8, which gives "report"; a message beginning
    // "dry-run was given" gives "dry-run". The dashes are then put back for the lookup.
    const std::size_t start = message.find_first_not_of('-');
    const std::size_t end = message.find_first_of(": ", start);
    if (start == std::string::npos || end == std::string::npos)
        return nullptr;
    // The lookup that does not throw gives null for an unknown name. The caller then falls back to
    // CLI11's message instead of losing the first error to a second one.
    return app.get_option_no_throw("--" + message.substr(start, end - start));
}

// A failed parse told in the converter's words.
[[noreturn]] void rethrowInOwnWords(const CLI::App& app, const CLI::ParseError& e) {
    // An option that expects at most 0 values is a flag, and flags refuse a value, so
    // "--dry-run=yes" ends as "--dry-run takes no value". For the options with a value the usual
    // cause is a missing one, as with "--report" as the last argument.
    if (const CLI::Option* option = optionOf(app, e.what())) {
        const std::string name = option->get_name();
        if (option->get_expected_max() == 0)
            throw UsageError(name + " takes no value");
        throw UsageError(name + " needs a value");
    }
    throw UsageError(e.what());
}

// Binds the options to the fields of o and v by reference, so both must stay alive and in place
// until the parse is over. An option added here that takes a value also belongs in kValueOptions,
// or a "--" after it is read as the end of the options.
void describeOptions(CLI::App& app, Options& o, Values& v) {
    // The help text is the converter's own (helpText()), so CLI11's is turned off.
    app.set_help_flag();
    // Unknown arguments are collected instead of ending the parse with CLI11's error;
    // refuseExtras() reports them afterwards.
    app.allow_extras();
    // Without disable_flag_override() CLI11 would accept a value on a flag, such as
    // "--help=false". With it, that form is a parse error, which rethrowInOwnWords() puts into
    // words.
    app.add_flag("-h,--help", o.help)->disable_flag_override();
    app.add_flag("--version", o.version)->disable_flag_override();
    app.add_flag("--list", o.list)->disable_flag_override();
    app.add_option("--database", v.database)->expected(1);
    app.add_option("--location", v.location)->expected(1);
    // No field is bound to this flag; takeTarget() reads its count from the parser.
    app.add_flag("--all")->disable_flag_override();
    app.add_flag("--backup-done", o.backupDone)->disable_flag_override();
    app.add_flag("-n,--dry-run", o.dryRun)->disable_flag_override();
    app.add_flag("-v,--verbose", o.verbose)->disable_flag_override();
    app.add_flag("-q,--quiet", o.quiet)->disable_flag_override();
    app.add_flag("--again", o.again)->disable_flag_override();
    app.add_option("--changes", v.changes)->expected(1);
    app.add_option("--report", v.report)->expected(1);
    app.add_option("--report-format", v.reportFormat)->expected(1);
    app.add_flag("--csv-bom", o.csvByteOrderMark)->disable_flag_override();
    app.add_option("--csv-separator", v.csvSeparator)->expected(1);
    app.add_option("-j,--jobs", v.jobs)->expected(1);
    // Runs after the last option is added, since it reaches only those already registered. For an
    // option given twice the last value is stored: "--jobs 2 --jobs 4" leaves "4" in v.jobs.
    for (CLI::Option* option : app.get_options())
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// What CLI11 left over: an option it does not know, or a word where none is taken.
void refuseExtras(const std::vector<std::string>& extras) {
    if (extras.empty())
        return;
    const std::string& first = extras.front();
    // A lone "-" counts as a word, not as an option. For a long option the part from "=" on is
    // left out of the message, so "--colour=red" is reported as "--colour"; without a "=" the name
    // stays whole.
    if (first.starts_with("-") && first.size() > 1)
        throw UsageError("unknown option " +
                         (first.starts_with("--") ? first.substr(0, first.find('=')) : first));
    throw UsageError("unexpected argument \"" + first + "\"");
}

// With none of the three options given, o.target keeps its initial value, which the help text
// describes as the suite's current database. takeJobs() depends on the target chosen here.
void takeTarget(const CLI::App& app, Options& o, const Values& v) {
    const auto given = [&](const char* name) { return app.count(name); };
    if (given("--database") + given("--location") + given("--all") > 1)
        throw UsageError("--database, --location and --all exclude each other");
    if (given("--database")) {
        // A name with a backslash would address a key below the entries, not an entry.
        if (v.database.empty() || v.database.find('\\') != std::string::npos)
            throw UsageError("not a database name: \"" + v.database + "\"");
        o.target = Options::Target::Named;
        o.databaseName = v.database;
    } else if (given("--location")) {
        if (v.location.empty())
            throw UsageError("--location needs a database location");
        o.target = Options::Target::Location;
        o.location = v.location;
    } else if (given("--all")) {
        o.target = Options::Target::All;
    }
}

// An option left out leaves its field in Options untouched. For the report file that means
// standard output, for the changes file no change map at all.
void takeReport(const CLI::App& app, Options& o, const Values& v) {
    if (app.count("--report")) {
        if (v.report.empty())
            throw UsageError("--report needs a file name");
        o.reportFile = v.report;
    }
    if (app.count("--changes")) {
        if (v.changes.empty())
            throw UsageError("--changes needs a file name");
        o.changesFile = v.changes;
    }
    if (app.count("--report-format")) {
        if (v.reportFormat == "text")
            o.reportFormat = ReportFormat::Text;
        else if (v.reportFormat == "csv")
            o.reportFormat = ReportFormat::Csv;
        else
            throw UsageError("unknown report format \"" + v.reportFormat + "\" (text or csv)");
    }
    // Needs both file names in place, so it comes after them. A missing --report also means
    // standard output, so "--changes -" alone is refused, while "--changes - --report out.txt"
    // passes.
    if (o.reportOnStandardOutput() && o.changesOnStandardOutput())
        throw UsageError("the report and the change map cannot both go to standard output "
                         "(give the report a file with --report FILE)");
}

void takeCsvStyle(const CLI::App& app, Options& o, const Values& v) {
    if (app.count("--csv-separator")) {
        // Only these two one-character texts get through, so front() below has a character to take
        // and nothing is cut off.
        if (v.csvSeparator != "," && v.csvSeparator != ";")
            throw UsageError("unknown CSV separator \"" + v.csvSeparator + "\" (, or ;)");
        o.csvSeparator = v.csvSeparator.front();
    }
    // Reads the format and the changes file, so takeReport() must have run. With --list the
    // complaint is left to refuseListWithOthers(), whose message fits better, and with --help the
    // help text is still shown.
    const bool anyCsv = o.reportFormat == ReportFormat::Csv || o.changesFile;
    if ((app.count("--csv-separator") || o.csvByteOrderMark) && !anyCsv && !o.list && !o.help)
        throw UsageError("--csv-separator and --csv-bom shape CSV output: with --report-format "
                         "csv or --changes");
}

void takeJobs(const CLI::App& app, Options& o, const Values& v) {
    if (!app.count("--jobs"))
        return;
    int jobs = 0;
    // from_chars reads digits up to the first character that does not fit and skips no blanks. An
    // empty text or a number too large for int sets error; "4x" stops before the x, so end is not
    // the end of the text; "0" and "-1" parse but fail the lower bound.
    const auto [end, error] = std::from_chars(v.jobs.data(), v.jobs.data() + v.jobs.size(), jobs);
    if (error != std::errc() || end != v.jobs.data() + v.jobs.size() || jobs < 1 || jobs > kMaxJobs)
        throw UsageError("--jobs takes a number from 1 to " + std::to_string(kMaxJobs) +
                         ", not \"" + v.jobs + "\"");
    // Uses the target set by takeTarget(), so "--jobs 4" with --database or with no target is
    // refused, even for a single job. With --list the refusal comes from refuseListWithOthers()
    // instead.
    if (o.target != Options::Target::All && !o.list)
        throw UsageError("--jobs converts several databases at once: it goes with --all");
    o.jobs = jobs;
}

// --list only lists: any option that targets or changes a database makes no sense with it.
void refuseListWithOthers(const CLI::App& app, const Options& o) {
    if (!o.list)
        return;
    // The parser's counts are looked at, not the fields of o, so options without a visible effect
    // such as --quiet are refused too. get_name() gives the long name, so "-h" passes as "--help".
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0 && option->get_name() != "--list" && option->get_name() != "--help")
            throw UsageError("--list takes no other options");
}

} // namespace

// The parser is declared after o and v because it holds references to them. Leftover arguments are
// refused before the values are checked, so a misspelt option is named first. takeReport() must
// come before takeCsvStyle(), and takeTarget() before takeJobs(). The checks run for --help and
// --version as well: "--help --bogus" is a usage error.
Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    Values v;
    CLI::App app;
    describeOptions(app, o, v);
    // CLI11 takes the arguments last first.
    const std::vector<std::string> options = optionsPart(args);
    // An option and its value swap places as well: "--jobs", "4" is handed over as "4", "--jobs",
    // and CLI11 takes it from the back.
    std::vector<std::string> reversed(options.rbegin(), options.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        rethrowInOwnWords(app, e);
    }
    refuseExtras(app.remaining());
    takeTarget(app, o, v);
    takeReport(app, o, v);
    takeCsvStyle(app, o, v);
    takeJobs(app, o, v);
    refuseListWithOthers(app, o);
    return o;
}

// A report always has a destination: no file name means the same as "-". runConverter() uses this
// to send other text to standard error when the report there is CSV.
bool Options::reportOnStandardOutput() const {
    return !reportFile || *reportFile == kStandardOutput;
}

// Unlike the report, the change map is written only when asked for, so no file name gives false
// here.
bool Options::changesOnStandardOutput() const {
    return changesFile && *changesFile == kStandardOutput;
}

// Printed as it stands, with nothing filled in. The range of --jobs is written out in the text
// while takeJobs() checks against kMaxJobs, so a change of that constant, like a new option or
// exit code, needs its change here too. The raw string ends at the first closing parenthesis
// followed by a double quote, so the text itself must not contain that pair.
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
  128 + N  stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP): the database being
     converted is rolled back; with --all the ones finished before stay converted. A signal
     that comes once the commit has begun lets the commit, the report and the change map
     finish: the database stays converted, and the last line says so
)";
}

} // namespace convert

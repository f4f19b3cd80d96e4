/*
 * Turns the arguments of vellicor-convert into one Options value, or throws UsageError with a
 * sentence for the user, and holds the help text. parseArguments creates the Options and a
 * CommandLine whose constructor registers the options with CLI11, each bound to a field or to a
 * callback that writes one. commandline::parse then fills the fields, with validators refusing bad
 * single values and CLI11 refusing pairs that exclude each other. What remains are combinations
 * that depend on several fields; four check functions look at those afterwards. checkSelection has
 * to run first among them, because it settles the target that later checks read.
 */
#include "convert/ConvertOptions.h"

#include "convert/Output.h"
#include "convert/OutputFile.h"

#include "commandline/CommandLine.h"

#include <map>

namespace convert {

namespace {

using commandline::refusing;

// The keys must be lower case, since the lookup lowers the typed name first. They must also cover
// the names that --report-format accepts in takeOutputs: at() throws std::out_of_range for a name
// that passes the validator but is missing here.
const std::map<std::string, ReportFormat> kReportFormats = {{"text", ReportFormat::Text},
                                                            {"csv", ReportFormat::Csv}};
// Each entry must be exactly one character long, because only the first character of the accepted
// text is stored in Options.
const std::vector<std::string> kCsvSeparators = {",", ";"};

// Works on its own copy, so the caller's text keeps its spelling and can still be quoted in a
// message as it was typed.
std::string lowerAscii(std::string text) {
    // Only A to Z are changed, whatever the locale; the bytes of a UTF-8 character beyond ASCII
    // pass through as they are. For 'C' the sum is 'C' - 'A' = 2, and 2 + 'a' gives 'c'.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// One of the names, letter case ignored (as the converter's names are everywhere: "CSV").
CLI::Validator oneOf(std::vector<std::string> names) {
    // The lambda owns its list of names, so a caller may pass a temporary such as {"all", "final"}
    // although the validator runs much later, during the parse. The names must be given in lower
    // case, as only the typed value is lowered.
    return CLI::Validator(
        [names = std::move(names)](std::string& value) {
            // The lowered text is compared but not written back to value. A callback behind this
            // validator therefore still receives "CSV" as typed and has to lower it itself.
            const std::string lower = lowerAscii(value);
            // To CLI11 an empty result means that the value is accepted, and a text that is not
            // empty means that it is refused.
            for (const auto& name : names)
                if (name == lower)
                    return std::string();
            return std::string("not one of the names");
        },
        "NAME");
}

// Meant for options whose value is a path or a location: without it an empty argument would reach
// Options as a value that is set but names nothing.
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

// Makes a refusal that gives the same sentence whatever the value was. It suits the kNotEmpty
// checks, where the refused value is empty and there is nothing to quote; other options use a
// lambda that quotes the value.
commandline::Refusal saying(std::string text) {
    return [text = std::move(text)](const std::string&) { return text; };
}

// The options CLI11 reads into Options; values are checked as they are read. Kept: the options
// that a refusal or a later check asks about.
class CommandLine {
public:
    // Options are bound to the fields of o and the callbacks keep a reference to it, so o must
    // outlive this object and stay at the same address until the parse is over.
    explicit CommandLine(Options& o);

    // Owns the CLI::Option objects that the pointers of this class refer to; they stay valid as
    // long as app lives and must not be deleted.
    CLI::App app;
    // These four are public because parseArguments and the checks ask for their count(), which
    // tells an option that was typed from one that kept its default.
    CLI::Option* list = nullptr;
    CLI::Option* csvSeparator = nullptr;
    CLI::Option* jobs = nullptr;
    CLI::Option* undoOption = nullptr;

private:
    void takeTarget(Options& o);
    // Returns the --database option because takeTarget needs it for the exclusions; the two file
    // options reach takeTarget through the members databasesFrom and failedIn instead.
    CLI::Option* takeSelection(Options& o);
    void takeRecords(Options& o);
    void takeActions(Options& o);
    void takeOutputs(Options& o);
    void takeSafety(Options& o);
    void refuseWords();
    // Goes through the options registered so far, so it has to be the last step of the
    // constructor. An option added after it could be combined with --list.
    void keepListAlone(const CLI::Option* help);

    CLI::Option* all = nullptr;
    CLI::Option* databasesFrom = nullptr;
    CLI::Option* failedIn = nullptr;
    // Gives the catch-all positional argument a place to store to. No word gets past its
    // validator, so nothing reads this list.
    std::vector<std::string> words;
};

CommandLine::CommandLine(Options& o) {
    // The help text is the converter's own (helpText()), so CLI11's is turned off. Given twice,
    // an option takes its last value.
    app.set_help_flag();
    // Defaults are copied into an option when it is added, so this line has to come before the
    // first add call. Options that collect several values override the policy themselves.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The names -h and --help are free only because CLI11's own help flag was removed above;
    // adding a name that is already taken throws. The pointer is kept so that --list can leave
    // this option out of its exclusions.
    const CLI::Option* help = app.add_flag("-h,--help", o.help)->disable_flag_override();
    app.add_flag("--version", o.version)->disable_flag_override();
    list = app.add_flag("--list", o.list)->disable_flag_override();
    takeTarget(o);
    takeActions(o);
    takeOutputs(o);
    takeRecords(o);
    // transform, unlike check, lets a validator rewrite the text before CLI11 converts it to the
    // int. The upper limit and the sentence both come from kMaxJobs, so they change together.
    jobs = app.add_option("-j,--jobs", o.jobs)
               ->transform(refusing(
                   commandline::wholeNumber(1, kMaxJobs),
                   commandline::takes("--jobs", "a number from 1 to " + std::to_string(kMaxJobs))));
    refuseWords();
    keepListAlone(help);
}

void CommandLine::takeTarget(Options& o) {
    // Sets the target and the location together, so that Target::Location is not left without its
    // text. Capturing the parameter o by reference is sound after this function returns, because
    // the capture refers to the caller's Options.
    const auto located = [&o](const std::string& location) {
        o.target = Options::Target::Location;
        o.location = location;
    };
    // Has to run before the loop below, since it also sets databasesFrom and failedIn, which the
    // loop uses.
    CLI::Option* database = takeSelection(o);
    CLI::Option* location =
        app.add_option_function<std::string>("--location", located)
            ->check(refusing(kNotEmpty, saying("--location needs a database location")));
    all = app.add_flag_callback("--all", [&o] { o.target = Options::Target::All; })
              ->disable_flag_override();
    // CLI11 records an exclusion on both options, so each pair is named once: three selection
    // options times two gives six pairs, and location with all makes seven. The three selection
    // options do not exclude each other, so --database A --databases-from FILE is one larger
    // selection.
    for (CLI::Option* selection : {database, databasesFrom, failedIn}) {
        selection->excludes(location)->excludes(all);
    }
    location->excludes(all);
}

// The selection: several --database, a list file, the failures of a summary; all in the order
// given, read into one list of names when the targets are resolved.
CLI::Option* CommandLine::takeSelection(Options& o) {
    // TakeAll replaces the TakeLast default, which would keep only the last of several names. The
    // target is not set here: the names may come from any of three options, so checkSelection
    // decides it once after the parse.
    CLI::Option* database = app.add_option("--database", o.databaseNames)
                                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                ->check(refusing(kEntryName, [](const std::string& name) {
                                    return "not a database name: \"" + name + "\"";
                                }));
    const auto from = [&o](const std::string& file) { o.databasesFromFile = file; };
    const auto failed = [&o](const std::string& file) { o.failedInFile = file; };
    databasesFrom = app.add_option_function<std::string>("--databases-from", from)
                        ->check(refusing(kNotEmpty, saying("--databases-from needs a file name")));
    failedIn = app.add_option_function<std::string>("--failed-in", failed)
                   ->check(refusing(kNotEmpty, saying("--failed-in needs a summary file")));
    return database;
}

// The night's records: the summary file and how much of the change map is kept.
void CommandLine::takeRecords(Options& o) {
    // The field is an optional, so it stays empty unless the option was typed. The later checks
    // rely on this to tell an option left out from one with a value.
    const auto summary = [&o](const std::string& file) { o.summaryFile = file; };
    // "Final" and "FINAL" pass the validator and arrive here unchanged, hence the lowering. The
    // name "all" gives false, the same as leaving the option out.
    const auto level = [&o](const std::string& name) {
        o.changesFinalOnly = lowerAscii(name) == "final";
    };
    app.add_option_function<std::string>("--summary", summary)
        ->check(refusing(kNotEmpty, saying("--summary needs a file name")));
    const auto log = [&o](const std::string& file) { o.logFile = file; };
    app.add_option_function<std::string>("--log", log)
        ->check(refusing(kNotEmpty, saying("--log needs a file name")));
    app.add_option_function<std::string>("--changes-level", level)
        ->check(refusing(oneOf({"all", "final"}), [](const std::string& name) {
            return "unknown change map level \"" + name + "\" (all or final)";
        }));
}

void CommandLine::takeActions(Options& o) {
    // With the override disabled a flag cannot be switched off by a value: --backup-done=false is
    // an error instead of a quiet false. The other flags are registered the same way.
    app.add_flag("--backup-done", o.backupDone)->disable_flag_override();
    app.add_flag("-n,--dry-run", o.dryRun)->disable_flag_override();
    app.add_flag("-v,--verbose", o.verbose)->disable_flag_override();
    app.add_flag("-q,--quiet", o.quiet)->disable_flag_override();
    app.add_flag("--again", o.again)->disable_flag_override();
    takeSafety(o);
}

void CommandLine::takeSafety(Options& o) {
    const auto backup = [&o](const std::string& folder) { o.backupFolder = folder; };
    const auto record = [&o](const std::string& folder) { o.undoFolder = folder; };
    const auto undo = [&o](const std::string& file) { o.undoRecord = file; };
    CLI::Option* backupTo = app.add_option_function<std::string>("--backup-to", backup)
                                ->check(refusing(kNotEmpty, saying("--backup-to needs a folder")));
    CLI::Option* recordTo =
        app.add_option_function<std::string>("--undo-record", record)
            ->check(refusing(kNotEmpty, saying("--undo-record needs a folder")));
    undoOption = app.add_option_function<std::string>("--undo", undo)
                     ->check(refusing(kNotEmpty, saying("--undo needs an undo record file")));
    // An undo makes no conversion, so it has nothing to back up or record for one. parseArguments
    // recognizes this clash by the count of undoOption.
    undoOption->excludes(backupTo)->excludes(recordTo);
}

void CommandLine::takeOutputs(Options& o) {
    const auto changes = [&o](const std::string& file) { o.changesFile = file; };
    const auto report = [&o](const std::string& file) { o.reportFile = file; };
    const auto format = [&o](const std::string& name) {
        // at() finds an entry for each name the validator lets through, provided that the names
        // given to oneOf below and the keys of kReportFormats agree.
        o.reportFormat = kReportFormats.at(lowerAscii(name));
    };
    // front() is valid because the callback sees only a text that IsMember accepted, "," or ";",
    // and neither is empty.
    const auto separator = [&o](const std::string& text) { o.csvSeparator = text.front(); };
    app.add_option_function<std::string>("--changes", changes)
        ->check(refusing(kNotEmpty, saying("--changes needs a file name")));
    app.add_option_function<std::string>("--report", report)
        ->check(refusing(kNotEmpty, saying("--report needs a file name")));
    app.add_option_function<std::string>("--report-format", format)
        ->check(refusing(oneOf({"text", "csv"}), [](const std::string& name) {
            return "unknown report format \"" + name + "\" (text or csv)";
        }));
    app.add_flag("--csv-bom", o.csvByteOrderMark)->disable_flag_override();
    app.add_flag(kOverwriteOption, o.overwrite)->disable_flag_override();
    // The pointer is kept for checkCsvStyle: a typed "," equals the default, so the stored
    // character alone would not show that the option was given.
    csvSeparator = app.add_option_function<std::string>("--csv-separator", separator)
                       ->check(refusing(CLI::IsMember(kCsvSeparators), [](const std::string& text) {
                           return "unknown CSV separator \"" + text + "\" (, or ;)";
                       }));
}

// Registers a positional argument whose validator refuses whatever it gets. A stray word thus ends
// in a sentence that quotes it, in the style of the other refusals, instead of CLI11's own message
// for leftover arguments.
void CommandLine::refuseWords() {
    app.add_option("arguments", words)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(refusing(kNoWord, [](const std::string& word) {
            return "unexpected argument \"" + word + "\"";
        }));
}

// --list only lists: any option that targets or changes a database makes no sense with it.
void CommandLine::keepListAlone(const CLI::Option* help) {
    // list itself is skipped because CLI11 throws when an option is made to exclude itself. Help
    // is skipped so that --list --help still works. The positional is skipped because its own
    // validator already refuses each word. All others are excluded, even --version and --quiet.
    for (CLI::Option* option : app.get_options())
        if (option != list && option != help && !option->get_positional())
            list->excludes(option);
}

// Several --database options, a list file or a summary's failures make a selection of the list.
void checkSelection(const CommandLine& line, Options& o) {
    // Overrides the default target as soon as one of the three sources is given. databaseName gets
    // the first typed name and stays empty when only files were given, as their contents are not
    // read here.
    if (!o.databaseNames.empty() || o.databasesFromFile || o.failedInFile) {
        o.target = Options::Target::Named;
        o.databaseName = o.databaseNames.empty() ? std::string() : o.databaseNames.front();
    }
    // several() reads the target set just above, so this test cannot move before it. --database A
    // --jobs 4 is refused, while --databases-from FILE --jobs 4 passes however many names the file
    // holds. With --help the rule is waived, so that the help can be shown.
    if (line.jobs->count() > 0 && !o.several() && !o.help)
        throw UsageError("--jobs converts several databases at once: it goes with --all or a "
                         "selection of several (--database A --database B, --databases-from "
                         "FILE, --failed-in SUMMARY)");
    if (o.summaryFile && *o.summaryFile == kStandardOutput)
        throw UsageError("--summary takes a file, which each call appends to, not standard output");
    // Only "final" is caught: --changes-level all without --changes passes, since it leaves the
    // field at its default.
    if (o.changesFinalOnly && !o.changesFile && !o.help)
        throw UsageError("--changes-level shapes the change map: it goes with --changes FILE");
}

void checkOutputs(const Options& o) {
    // A report without --report counts as standard output, so --changes - is refused on its own;
    // --changes - --report FILE passes.
    if (o.reportOnStandardOutput() && o.changesOnStandardOutput())
        throw UsageError("the report and the change map cannot both go to standard output "
                         "(give the report a file with --report FILE)");
}

void checkCsvStyle(const CommandLine& line, const Options& o) {
    // The change map is always CSV, so --changes alone gives the two style options something to
    // shape, even when the report is text.
    const bool anyCsv = o.reportFormat == ReportFormat::Csv || o.changesFile;
    if ((line.csvSeparator->count() > 0 || o.csvByteOrderMark) && !anyCsv && !o.help)
        throw UsageError("--csv-separator and --csv-bom shape CSV output: with --report-format "
                         "csv or --changes");
}

// An undo works on the one database its record names (or --location names).
void checkUndo(const Options& o) {
    if (!o.undoRecord)
        return;
    // Target::Named is set by checkSelection, not by the parse, so this check depends on running
    // after it. Current and Location are the two targets that pass.
    if (o.target == Options::Target::All || o.target == Options::Target::Named)
        throw UsageError("--undo works on the database its record names (or the one --location "
                         "names): no --all or --database");
    if (o.reportFile || o.changesFile)
        throw UsageError("--undo writes no report or change map");
}

} // namespace

// Either returns a complete Options or throws; a caller never sees one that is half filled.
Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    // Declared after o because it refers to o; being destroyed in reverse order, it is gone before
    // o is.
    CommandLine line(o);
    try {
        commandline::parse(line.app, args);
    } catch (const CLI::ExcludesError&) {
        // The exception is used only as a sign that some pair clashed, and the counts choose the
        // sentence. --list is asked first since it excludes nearly everything: --list --undo FILE
        // should name --list as the cause.
        if (line.list->count() > 0)
            throw UsageError("--list takes no other options");
        if (line.undoOption->count() > 0)
            throw UsageError("--undo puts back a conversion: it takes no --backup-to or "
                             "--undo-record");
        // Exclusions are registered for --list, for --undo and among the target options, so with
        // the first two not given the clash is between targets.
        throw UsageError("--database (or --databases-from, --failed-in), --location and --all "
                         "exclude each other");
    }
    checkSelection(line, o);
    checkOutputs(o);
    checkCsvStyle(line, o);
    checkUndo(o);
    return o;
}

bool Options::several() const {
    // A list file or a summary counts as several even if it turns out to hold one name, because
    // the answer is needed before the file is read. Typed names are counted without looking for
    // duplicates: --database A --database A gives two.
    return target == Target::All ||
           (target == Target::Named && (databaseNames.size() > 1 || databasesFromFile.has_value() ||
                                        failedInFile.has_value()));
}

bool Options::reportOnStandardOutput() const {
    // No --report at all means standard output, which is why the empty optional gives true here.
    return !reportFile || *reportFile == kStandardOutput;
}

bool Options::changesOnStandardOutput() const {
    // The opposite default from the report: without --changes there is no change map, so the empty
    // optional gives false.
    return changesFile && *changesFile == kStandardOutput;
}

// The text is fixed and takes nothing from the code: the limit "1 to 64", the defaults, the option
// names and the exit codes must be edited here when kMaxJobs, Options, the registrations or
// ExitCode change. In this raw string a closing parenthesis directly followed by a double quote
// would end the text early.
std::string helpText() {
    return R"(usage: vellicor-convert [options]

Converts the point-of-sale screen layout of a shop database to the new numbering, as the
Vellicor window does, without a screen. The whole conversion of a database runs in one
transaction: it is committed when it succeeds and rolled back on any failure.

Which database (by default the suite's current database from the registry settings):
  --database NAME     the entry NAME of the settings' database list (letter case ignored);
                      given again, every NAME, one after the other in the order given
  --databases-from FILE
                      the entries named in FILE (UTF-8, one name a line; empty lines and
                      lines beginning with "#" left out), in the file's order
  --failed-in SUMMARY the entries whose last record in SUMMARY (a --summary file) says they
                      did not end converted: failed, stopped or not started
  --location PATH     a database location: /path/shop.fdb (embedded engine) or host/port:/path
  --all               every database of the list, one after the other, each in its own
                      transaction; a failure in one does not stop the others
  --jobs N, -j N      with --all or a selection of several databases: convert up to N at
                      once (1 to 64, default 1), each with its own connection and
                      transaction; the table, the report and the change map list the
                      databases in the list's order all the same
  --list              list the configured databases (* marks the current one) and stop
An entry named twice, or two entries of one database file, are named as duplicates: the
database is converted once.

What to do:
  --backup-done       confirm that a backup exists; needed for every change
  --backup-to FOLDER  make a backup of each database before its conversion, through the
                      engine's services manager, into FOLDER ("NAME-YYYYMMDD-HHMMSSZ.fbk", the
                      time in UTC); for a server location FOLDER is a folder of the machine
                      that runs the server, where the server writes the file. The database is
                      converted only once its backup is complete; a backup that fails fails
                      that database and changes nothing. Stands in for --backup-done
  --undo-record FOLDER  write an undo record of each committed conversion into FOLDER
                      ("NAME-YYYYMMDD-HHMMSSZ.undo.txt"): every row removed and every old
                      value, written and read back before the commit (a record that cannot be
                      written fails the database, which stays as it was). Keep it until the
                      new layout has been checked on the tills
  --undo RECORD       put back exactly what the conversion of RECORD changed, in one
                      transaction, leaving every other change (sales, prices, new products)
                      alone; refused, with the rows named, when a row the conversion touched
                      was changed since, when the record is of another database, or when it was
                      undone already. With --dry-run it shows what it would put back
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
                      and product left with its old key and why, with the product's SKU and
                      barcode; a dry run's lines are marked "preview"; "-" writes it to
                      standard output (the report then needs --report FILE)
  --changes-level L   all (the default) or final: the change map without the rows of
                      repeated keys (the first pass), a quarter of its lines on a large chain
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
  --overwrite         replace a report or change map file that exists and holds something
                      (without it such a file, an earlier run's record, is refused)

The night's records:
  --summary FILE      append a JSON object per database on a line of its own to FILE: the
                      entry, location, outcome, counts, start (UTC), duration in seconds,
                      failure code and text; --failed-in reads it back for a re-run
  --log FILE          keep the converter's log in FILE instead of the week's file
                      vellicor-convert<year><week>.log in the log folder (beside the program
                      where it was built, else ~/.local/state/vellicor/logs, or
                      /var/log/vellicor for root); a line per database with its outcome,
                      duration and failure

  --help, -h          this text
  --version           the program's version
  --                  ends the options

A report or change map file may not be a database of the call or of the settings' list, a
settings file, nor the other output (however the path is written: links and ".." are
followed), nor a link, FIFO or device; an existing file that holds something is kept unless
--overwrite is given. Each is written aside and put in its place whole after every finished
database, so that a stopped or killed call leaves the old file or the finished databases'
parts whole. Any of these is a usage error, told before anything changes.

Output: progress goes to standard error (a bar on a terminal, else one line per group; with
several databases on a terminal a line for each running one, as many as the terminal's height
allows, and an overall line with the number done, failed, the time and an estimate; each
finished database's line with its duration is written above and stays);
changes, the summary and the report go to standard output (a CSV report or change map on
standard output keeps it to itself: the rest then goes to standard error). Errors go to
standard error. Texts of the database reach a file or pipe exactly as stored; on a terminal
their control characters show as "?".

Exit codes:
  0  success: every database converted (or previewed with --dry-run)
  1  a database failed (not reachable, refused, or the conversion failed); nothing of that
     database's run remains
  2  usage error: unknown option, unknown database name, report or change map file not
     writable, no regular file, the same file as a database, a settings file or the other
     output, or holding an earlier run's record (without --overwrite), a --databases-from or
     --failed-in file that cannot be read
  3  refused: a change was asked for without --backup-done or --backup-to; an undo
     refused (another database, rows changed since, undone already)
  4  converted and committed, but the duplicate description report could not be produced
     or written, or the change map or standard output could not be written (a full disk,
     a closed pipe); without a commit (a dry run) such a failure is exit 1
  5  the settings cannot be read: a settings file or its folder that this user may not
     read, or a settings file that is damaged or no regular file (the message names it)
  6  the commit of a database was sent but its answer did not come (the connection was
     lost, or the server did not answer in time), and a look on a new connection could not
     tell whether it was committed: look at the database before anything else. When the
     look can tell, the outcome is what it found: 4 committed (without the report), 1 not
     committed
  128 + N  stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP): the database being
     converted is rolled back; with --all the ones finished before stay converted. A signal
     that comes once the commit has begun lets the commit, the report and the change map
     finish: the database stays converted, and the last line says so. On Windows: 130
     Ctrl+C or Ctrl+Break, 129 the console window closed, 143 a logoff or a shutdown

Environment:
  ISC_USER, ISC_PASSWORD
                      the connection's user name and password (default SYSDBA and the
                      suite's password); the password is never shown
  VELLICOR_REGISTRY_DIR
                      a folder holding the settings files HKEY_LOCAL_MACHINE.reg and
                      HKEY_CURRENT_USER.reg, in place of the machine's and the user's own
                      (for a demo, a test, or a settings export copied from a shop PC)
  VELLICOR_LOCK_TIMEOUT
                      seconds to wait for a row that a till or another program holds
                      before the database fails and is rolled back (1 to 32767, default 30)
  VELLICOR_CONNECT_TIMEOUT, VELLICOR_ANSWER_TIMEOUT
                      seconds a connect to a server may take (default 20), and seconds any
                      later call may wait for its answer (default 120; a statement may wait
                      VELLICOR_LOCK_TIMEOUT more): a server that does not answer is given up
                      with a message naming it; a signal ends such a wait at once
  VELLICOR_ANSI_CODEPAGE
                      the shop's ANSI code page, in which texts stored without a character
                      set (NONE) are read (default WIN1252)
  VELLICOR_FBCLIENT   the Firebird client library file to load instead of the one found
  FIREBIRD_LOCK       the embedded engine's lock folder (default /tmp/firebird; a user who
                      may not use it gets a private folder of the user's own); every program
                      opening one database file through the embedded engine must share it
  TMPDIR              the folder of the temporary files (default /tmp; on Windows TMP and
                      TEMP)
  XDG_STATE_HOME, XDG_CONFIG_HOME
                      the folders of the converter's log and of the user's settings file
                      (default ~/.local/state and ~/.config)
)";
}

} // namespace convert

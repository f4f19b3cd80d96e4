#include "ConvertOptions.h"

namespace convert {

namespace {

bool takesValue(const std::string& name) {
    return name == "--database" || name == "--location" || name == "--report" ||
           name == "--report-format";
}

} // namespace

Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    int targets = 0;
    bool conversionOption = false; // anything that makes no sense together with --list
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (name.starts_with("--")) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.erase(eq);
            }
        }
        if (takesValue(name)) {
            if (!value) {
                if (i + 1 >= args.size())
                    throw UsageError(name + " needs a value");
                value = args[++i];
            }
        } else if (value) {
            throw UsageError(name + " takes no value");
        }

        if (name == "-h" || name == "--help") {
            o.help = true;
        } else if (name == "--list") {
            o.list = true;
        } else if (name == "--database") {
            // A name with a backslash would address a key below the entries, not an entry.
            if (value->empty() || value->find('\\') != std::string::npos)
                throw UsageError("not a database name: \"" + *value + "\"");
            o.target = Options::Target::Named;
            o.databaseName = *value;
            ++targets;
        } else if (name == "--location") {
            if (value->empty())
                throw UsageError("--location needs a database location");
            o.target = Options::Target::Location;
            o.location = *value;
            ++targets;
        } else if (name == "--all") {
            o.target = Options::Target::All;
            ++targets;
        } else if (name == "--backup-done") {
            o.backupDone = true;
            conversionOption = true;
        } else if (name == "--dry-run" || name == "-n") {
            o.dryRun = true;
            conversionOption = true;
        } else if (name == "--verbose" || name == "-v") {
            o.verbose = true;
            conversionOption = true;
        } else if (name == "--quiet" || name == "-q") {
            o.quiet = true;
            conversionOption = true;
        } else if (name == "--report") {
            if (value->empty())
                throw UsageError("--report needs a file name");
            o.reportFile = *value;
            conversionOption = true;
        } else if (name == "--report-format") {
            if (*value == "text")
                o.reportFormat = ReportFormat::Text;
            else if (*value == "csv")
                o.reportFormat = ReportFormat::Csv;
            else
                throw UsageError("unknown report format \"" + *value + "\" (text or csv)");
            conversionOption = true;
        } else if (name.starts_with("-")) {
            throw UsageError("unknown option " + name);
        } else {
            throw UsageError("unexpected argument \"" + name + "\"");
        }
    }
    if (targets > 1)
        throw UsageError("--database, --location and --all exclude each other");
    if (o.list && (targets > 0 || conversionOption))
        throw UsageError("--list takes no other options");
    return o;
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
  --list              list the configured databases (* marks the current one) and stop

What to do:
  --backup-done       confirm that a backup exists; needed for every change
  --dry-run, -n       run the whole conversion, report what it would change, then roll it
                      back: the database is left untouched (no backup confirmation needed)
  --verbose, -v       also list every change: rows of repeated item keys kept or removed,
                      groups with their new numbers, old key -> new key per product
  --quiet, -q         no progress on standard error
  --report FILE       write the duplicate description report to FILE instead of standard
                      output (the file is written also when the report is empty)
  --report-format F   text (the window's fixed-width table, the default) or csv (RFC 4180,
                      UTF-8, with a header row; with --all a first column names the database)
  --help, -h          this text

Output: progress goes to standard error (a bar on a terminal, else one line per group);
changes, the summary and the report go to standard output (a CSV report on standard output
keeps it to itself: the rest then goes to standard error). Errors go to standard error.

The connection's user name and password are taken from ISC_USER and ISC_PASSWORD (default
SYSDBA and the suite's password); the password is never shown.

Exit codes:
  0  success: every database converted (or previewed with --dry-run)
  1  a database failed (not reachable, refused, or the conversion failed); nothing of that
     database's run remains
  2  usage error: unknown option, unknown database name, report file not writable
  3  refused: a change was asked for without --backup-done
  4  converted and committed, but the duplicate description report could not be produced
     or written
)";
}

} // namespace convert

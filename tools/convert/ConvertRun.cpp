#include "ConvertRun.h"

#include "ConvertReport.h"
#include "Progress.h"

#include "app/engine/ConversionRun.h"
#include "app/engine/DuplicateReport.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "platform/Interrupt.h"
#include "platform/RegistryService.h"
#include "platform/TextConv.h"
#include "suite/OrvoRegStore.h"
#include "suite/uOrvoReg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace convert {

namespace {

using platform::fromUtf8;
using platform::toUtf8;

constexpr const char* kProgram = "vellicor-convert";
// Separates the parts of a database list entry; no name or path holds it.
const std::u16string kEntrySeparator = u"\x1f";

char16_t upperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Database names compare as the suite compares them: letters A to Z without regard to case.
bool sameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto x, auto y) {
               return upperAscii(x) == upperAscii(y);
           });
}

// Messages of the database client may span lines; a table cell takes them on one.
std::string oneLine(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
                ++i;
            if (i + 1 < text.size())
                out += " / ";
        } else {
            out += text[i];
        }
    }
    return out;
}

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// A plain file path names a file of this machine (the embedded engine opens it); anything with a
// host or protocol part goes through a server.
bool isLocalLocation(const std::string& location) {
    if (location.starts_with("//") || location.starts_with("\\\\"))
        return false;
    const auto colon = location.find(':');
    if (colon == std::string::npos)
        return true;
    return colon == 1 && std::isalpha(static_cast<unsigned char>(location[0]));
}

std::string errorText(const std::exception& e) {
    return e.what();
}

// ---------------------------------------------------------------------------------------------

struct Target {
    std::string label;     // UTF-8: the entry name, else the location
    bool current = false;  // found through the data module's own lookup of the settings
    bool named = false;    // with current: the label is the entry name the settings give
    std::u16string server; // the location handed to the connection
    std::u16string local;  // the file as this machine sees it
};

enum class Outcome { Converted, Previewed, Failed, ReportFailed };

struct Result {
    Target target;
    Outcome outcome = Outcome::Failed;
    app::ConversionSummary summary;
    std::optional<std::vector<app::DuplicateRow>> rows;
    std::string message;
    std::vector<std::string> changes;
    int interruptedBy = 0; // the signal that stopped this database's run
};

// Progress to the display, each change into a list when asked for.
class RunObserver : public app::ConversionObserver {
public:
    RunObserver(ProgressDisplay& progress, std::vector<std::string>* changes)
        : fProgress(progress), fChanges(changes) {}

    void groupProgress(int row, int total, const std::u16string& description) override {
        fProgress.group(row, total, description);
    }
    void productProgress(int row, int total, const std::u16string& posDescription) override {
        fProgress.product(row, total, posDescription);
    }

    void repeatedKeyRow(const app::GlyphRow& row, bool kept) override {
        fProgress.repeatedKeyRows(++fRepeatedRows);
        if (!fChanges)
            return;
        if (!fPass1) {
            fChanges->push_back("Rows of repeated item keys:");
            fPass1 = true;
        }
        fChanges->push_back("  key " + displayText(row.key) + ", till " + std::to_string(row.till) +
                            (kept ? ": kept, till set to 0" : ": removed"));
    }
    void groupConverted(int32_t group, const std::u16string& description, int32_t,
                        int32_t groupNumber) override {
        if (!fChanges)
            return;
        if (!fGroups) {
            fChanges->push_back("Groups and products:");
            fGroups = true;
        }
        fChanges->push_back("  group " + std::to_string(group) + " (" + displayText(description) +
                            "): group number " + std::to_string(groupNumber));
    }
    void productRekeyed(const app::GlyphRow& row, const std::u16string& newKey) override {
        if (fChanges)
            fChanges->push_back("    " + displayText(row.key) + " -> " + displayText(newKey) +
                                "  (" + displayText(row.posDescription) + ")");
    }

private:
    ProgressDisplay& fProgress;
    std::vector<std::string>* fChanges;
    int fRepeatedRows = 0;
    bool fPass1 = false;
    bool fGroups = false;
};

// Connects a fresh data module to the target; on failure returns the message.
std::optional<std::string> connect(std::unique_ptr<dm_main::Tdm>& module, const Target& target) {
    try {
        if (target.current) {
            dm_main::createDataModule(module);
        } else {
            module = std::make_unique<dm_main::Tdm>();
            module->openDatabase(target.server, target.local);
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        if (target.current && module && module->_remDataFile.empty())
            return (target.named ? "the current database " + target.label +
                                       " has no server path in the settings' database list"
                                 : std::string("the suite's settings name no current database")) +
                   " (see --list; choose one with --database NAME or --location PATH): " +
                   errorText(e);
        const std::u16string location = module ? module->_remDataFile : target.server;
        return "cannot connect to the database at " + toUtf8(location) + ": " + errorText(e);
    }
}

Result convertOne(const Target& target, const Options& options, ProgressDisplay& progress) {
    Result result;
    result.target = target;
    std::unique_ptr<dm_main::Tdm> module;
    if (auto failure = connect(module, target)) {
        result.message = *failure;
        return result;
    }
    dm_main::Tdm& dm = *module;
    if (target.current)
        result.target.server = dm._remDataFile;

    std::optional<data::Transaction> transaction;
    try {
        transaction.emplace(dm.conx);
    } catch (const std::exception& e) {
        result.message = "cannot start a transaction: " + errorText(e);
        return result;
    }

    try {
        RunObserver observer(progress, options.verbose ? &result.changes : nullptr);
        std::vector<app::DuplicateRow> rows;
        const auto outcome = app::convertAndReport(
            *transaction, observer, options.dryRun ? app::RunMode::Preview : app::RunMode::Convert,
            [&rows](const app::DuplicateRow& row) { rows.push_back(row); });
        progress.finish();
        result.summary = outcome.summary;
        result.rows = std::move(rows);
        result.outcome = options.dryRun ? Outcome::Previewed : Outcome::Converted;
    } catch (const app::ReportFailure& e) {
        progress.finish();
        result.outcome = Outcome::ReportFailed;
        result.summary = e.summary();
        result.rows.reset();
        result.message = "the conversion is committed, but the duplicate description "
                         "report failed: " +
                         errorText(e);
    } catch (const platform::Interrupted& e) {
        // Before the commit: the sequence has rolled back.
        progress.finish();
        result.interruptedBy = e.signal() > 0 ? e.signal() : SIGINT;
        result.outcome = Outcome::Failed;
        result.changes.clear();
    } catch (const std::exception& e) {
        progress.finish();
        result.outcome = Outcome::Failed;
        result.changes.clear();
        result.message = "Error during processing\n" + errorText(e) +
                         "\nNothing was changed: the conversion was rolled back.";
    }
    transaction.reset();

    try {
        dm_main::destroyDataModule(module);
    } catch (const std::exception& e) {
        // The outcome stands: the transaction has ended either way.
        if (!result.message.empty())
            result.message += "\n";
        result.message += "closing the connection failed: " + errorText(e);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------

// Terminal columns of a UTF-8 text, taking every character as one column wide.
std::size_t columns(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string pad(const std::string& text, std::size_t width, bool right = false) {
    const std::size_t used = columns(text);
    if (used >= width)
        return text;
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

std::string describe(const Target& target) {
    const std::string server = toUtf8(target.server);
    if (server.empty() || server == target.label)
        return target.label;
    return target.label + " (" + server + ")";
}

std::string summaryText(const Result& r) {
    const auto& s = r.summary;
    std::string text;
    switch (r.outcome) {
    case Outcome::Converted:
        text = "Converted " + describe(r.target) + ": committed.\n";
        break;
    case Outcome::Previewed:
        text = "Dry run on " + describe(r.target) +
               ": nothing was changed (the conversion was rolled back). It would change:\n";
        break;
    case Outcome::ReportFailed:
        text = "Converted " + describe(r.target) + ": committed; the report failed.\n";
        break;
    case Outcome::Failed:
        return "Failed: " + describe(r.target) + "\n";
    }
    auto line = [&](const std::string& what, long long n) {
        text += "  " + pad(what, 48) + pad(std::to_string(n), 8, true) + "\n";
    };
    line("Rows removed by pass 1 (repeated item keys)", s.duplicateRowsDeleted);
    line("Repeated item keys left in one row (till 0)", s.duplicateKeysKept);
    line("Groups converted", s.groupsConverted);
    line("Groups skipped (converted before)", s.groupsSkipped);
    line("Products re-keyed", s.productsRekeyed);
    line("Products skipped (converted before)", s.productsAlreadyConverted);
    line("Products skipped (repeated description)", s.productsRepeatedDescription);
    if (r.rows)
        line("Rows of the duplicate description report", static_cast<long long>(r.rows->size()));
    return text;
}

std::string outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Converted:
        return "converted";
    case Outcome::Previewed:
        return "dry run";
    case Outcome::ReportFailed:
        return "converted, report failed";
    case Outcome::Failed:
        break;
    }
    return "FAILED";
}

std::string resultsTable(const std::vector<Result>& results) {
    const std::vector<std::string> heads = {"REMOVED",   "GROUPS",   "SKIPPED", "REKEYED",
                                            "CONVERTED", "REPEATED", "REPORT"};
    std::size_t nameWidth = 8, outcomeWidth = 7;
    for (const auto& r : results) {
        nameWidth = std::max(nameWidth, columns(r.target.label));
        outcomeWidth = std::max(outcomeWidth, outcomeName(r.outcome).size());
    }
    nameWidth += 2;
    outcomeWidth += 2;
    std::string text = pad("DATABASE", nameWidth) + pad("OUTCOME", outcomeWidth);
    for (const auto& h : heads)
        text += pad(h, h.size() + 2, true);
    text += "\n";
    for (const auto& r : results) {
        text += pad(r.target.label, nameWidth) + pad(outcomeName(r.outcome), outcomeWidth);
        if (r.outcome == Outcome::Failed) {
            text += oneLine(r.message) + "\n";
            continue;
        }
        const auto& s = r.summary;
        const long long values[] = {s.duplicateRowsDeleted,
                                    s.groupsConverted,
                                    s.groupsSkipped,
                                    s.productsRekeyed,
                                    s.productsAlreadyConverted,
                                    s.productsRepeatedDescription,
                                    r.rows ? static_cast<long long>(r.rows->size()) : -1};
        for (std::size_t i = 0; i < heads.size(); ++i)
            text += pad(values[i] < 0 ? "-" : std::to_string(values[i]), heads[i].size() + 2, true);
        if (r.outcome == Outcome::ReportFailed)
            text += "  " + oneLine(r.message);
        text += "\n";
    }
    text += "REMOVED: rows removed by pass 1; GROUPS/SKIPPED: groups converted/skipped as "
            "converted before;\nREKEYED: products given a new key; CONVERTED/REPEATED: products "
            "skipped as converted before/for a\nrepeated description; REPORT: rows of the "
            "duplicate description report.\n";
    return text;
}

// Where a stop asked for by a signal ended the call.
struct Stop {
    int signal = 0;
    std::string database; // the one whose run was stopped (rolled back); empty between two
};

// The one line that tells of a stop: what was rolled back, and with --all what stays converted
// and what was not started.
std::string interruptedLine(const Stop& stop, const std::vector<Result>& finished,
                            const std::vector<Target>& notStarted, bool several) {
    std::string line = "Interrupted: ";
    if (several && !finished.empty())
        line += "the conversion was stopped and rolled back; nothing was changed" +
                (stop.database.empty() ? std::string(" after the last database finished.")
                                       : " in " + stop.database + ".");
    else
        line += "the conversion was stopped and rolled back; nothing was changed.";
    if (several) {
        std::string converted, rest;
        for (const auto& r : finished)
            if (r.outcome == Outcome::Converted || r.outcome == Outcome::ReportFailed)
                converted += (converted.empty() ? "" : ", ") + r.target.label;
        for (const auto& t : notStarted)
            rest += (rest.empty() ? "" : ", ") + t.label;
        if (!converted.empty())
            line += " Converted before the stop, and staying so: " + converted + ".";
        if (!rest.empty())
            line += " Not started: " + rest + ".";
    }
    return line + "\n";
}

// ---------------------------------------------------------------------------------------------

int listDatabases(std::FILE* out) {
    const auto entries = configuredDatabases();
    if (entries.empty()) {
        print(out, "No databases are configured in the settings.\n");
        return kExitSuccess;
    }
    std::size_t nameWidth = 4, localWidth = 10;
    for (const auto& e : entries) {
        nameWidth = std::max(nameWidth, columns(displayText(e.name)));
        localWidth = std::max(localWidth, columns(displayText(e.localPath)));
    }
    std::string text =
        "  " + pad("NAME", nameWidth + 2) + pad("LOCAL PATH", localWidth + 2) + "SERVER PATH\n";
    bool anyCurrent = false;
    for (const auto& e : entries) {
        anyCurrent = anyCurrent || e.current;
        text += std::string(e.current ? "* " : "  ") + pad(displayText(e.name), nameWidth + 2) +
                pad(displayText(e.localPath), localWidth + 2) + displayText(e.serverPath) + "\n";
    }
    text += anyCurrent ? "* the current database\n" : "No entry is the current database.\n";
    print(out, text);
    return kExitSuccess;
}

// Whether the report file can be written, checked before anything changes; a file that did not
// exist is not left behind.
std::optional<std::string> checkReportFile(const std::string& file) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(fromUtf8(file));
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return "the report file " + file + " is a folder";
    const bool existed = fs::exists(path, ec);
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe)
            return "cannot write the report file " + file + ": " + std::strerror(errno);
    }
    if (!existed)
        fs::remove(path, ec);
    return std::nullopt;
}

std::optional<std::string> writeFile(const std::string& file, const std::string& text) {
    std::ofstream stream(std::filesystem::path(fromUtf8(file)), std::ios::binary | std::ios::trunc);
    if (stream)
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (stream)
        stream.close();
    if (!stream)
        return "cannot write the report file " + file + ": " + std::strerror(errno);
    return std::nullopt;
}

// The targets the options name; a usage problem or a registry failure ends the call with its code.
struct Targets {
    std::vector<Target> list;
    int failure = kExitSuccess;
    std::string message;
};

Targets resolveTargets(const Options& options) {
    Targets t;
    switch (options.target) {
    case Options::Target::Current: {
        Target target;
        target.current = true;
        uOrvoReg::TOrvoReg store;
        const std::u16string name = store.lastUsedDB();
        target.named = !name.empty();
        target.label = target.named ? toUtf8(name) : "current database";
        t.list.push_back(std::move(target));
        break;
    }
    case Options::Target::Named: {
        const std::u16string wanted = fromUtf8(options.databaseName);
        uOrvoReg::TOrvoReg store;
        const std::u16string section = u"Database\\List\\" + wanted;
        // The registry matches key names without regard to case, as it does for the suite.
        const bool exists = static_cast<bool>(platform::RegistryKey::open(
            store.root(), std::u16string(suite::kOrvoBaseKey) + u"\\" + section,
            platform::KeyAccess::Read, platform::OpenMode::Existing));
        const auto entries = configuredDatabases();
        if (!exists) {
            std::string names;
            for (const auto& e : entries)
                names += (names.empty() ? "" : ", ") + displayText(e.name);
            t.failure = kExitUsage;
            t.message =
                "no database named \"" + options.databaseName +
                "\" in the settings' database list (" +
                (names.empty() ? std::string("the list is empty") : "configured: " + names) + ")";
            return t;
        }
        Target target;
        target.label = options.databaseName;
        for (const auto& e : entries)
            if (sameName(e.name, wanted))
                target.label = toUtf8(e.name);
        target.server = store.readString(section, u"ServerPath", u"");
        target.local = store.readString(section, u"LocalPath", u"");
        t.list.push_back(std::move(target));
        break;
    }
    case Options::Target::Location: {
        Target target;
        std::string location = options.location;
        if (isLocalLocation(location))
            location = toUtf8(
                std::filesystem::absolute(std::filesystem::path(fromUtf8(location))).u16string());
        target.label = location;
        target.server = fromUtf8(location);
        if (isLocalLocation(location))
            target.local = target.server;
        t.list.push_back(std::move(target));
        break;
    }
    case Options::Target::All:
        for (const auto& e : configuredDatabases()) {
            Target target;
            target.label = toUtf8(e.name);
            target.server = e.serverPath;
            target.local = e.localPath;
            t.list.push_back(std::move(target));
        }
        if (t.list.empty()) {
            t.failure = kExitFailed;
            t.message = "no databases are configured in the settings: nothing to convert";
        }
        break;
    }
    return t;
}

} // namespace

std::vector<DatabaseEntry> configuredDatabases() {
    uOrvoReg::TOrvoReg store;
    std::vector<std::u16string> lines;
    store.getDBDetails(lines, kEntrySeparator, u"");
    const std::u16string current = store.lastUsedDB();
    std::vector<DatabaseEntry> entries;
    for (const auto& line : lines) {
        DatabaseEntry e;
        const auto first = line.find(kEntrySeparator);
        const auto second = line.find(kEntrySeparator, first + 1);
        e.name = line.substr(0, first);
        e.localPath = line.substr(first + 1, second - first - 1);
        e.serverPath = line.substr(second + 1);
        // getDBDetails selects the first entry also when none is the current one: compare here.
        e.current = !current.empty() && sameName(e.name, current);
        entries.push_back(std::move(e));
    }
    return entries;
}

int runConverter(const Options& options, std::FILE* out, std::FILE* err) {
    auto fail = [&](const std::string& message, int code) {
        print(err, std::string(kProgram) + ": " + message + "\n");
        return code;
    };

    if (options.help) {
        print(out, helpText());
        return kExitSuccess;
    }
    try {
        if (options.list)
            return listDatabases(out);
    } catch (const std::exception& e) {
        return fail("cannot read the database list: " + errorText(e), kExitFailed);
    }

    // As the window refuses without the tick, before it touches the database.
    if (!options.dryRun && !options.backupDone)
        return fail("Please do a backup before continuing\n(confirm it with --backup-done, or "
                    "preview the changes with --dry-run)",
                    kExitRefused);

    if (options.reportFile)
        if (auto problem = checkReportFile(*options.reportFile))
            return fail(*problem, kExitUsage);

    Targets targets;
    try {
        targets = resolveTargets(options);
    } catch (const std::exception& e) {
        return fail("cannot read the suite's settings: " + errorText(e), kExitFailed);
    }
    if (targets.failure != kExitSuccess)
        return fail(targets.message, targets.failure);

    const bool several = options.target == Options::Target::All;
    const bool csvOnStdout = !options.reportFile && options.reportFormat == ReportFormat::Csv;
    // A CSV report on standard output stays a valid CSV file: everything else goes aside.
    std::FILE* info = csvOnStdout ? err : out;

    const auto mode = ProgressDisplay::modeFor(err, options.quiet);
    const int width = ProgressDisplay::terminalWidth(err);
    std::vector<Result> results;
    Stop stop;
    std::size_t next = 0;
    for (; next < targets.list.size(); ++next) {
        const Target& target = targets.list[next];
        // A stop asked for between two databases leaves the rest unstarted.
        if (platform::interruptRequested()) {
            stop.signal = platform::interruptSignal() > 0 ? platform::interruptSignal() : SIGINT;
            break;
        }
        ProgressDisplay progress(err, mode, width);
        if (several)
            progress.setLabel(target.label);
        Result result = convertOne(target, options, progress);
        progress.finish();
        if (result.interruptedBy) {
            stop = {result.interruptedBy, target.label};
            ++next;
            break;
        }
        if (!result.message.empty())
            print(err, std::string(kProgram) + ": " + result.target.label + ": " + result.message +
                           "\n");
        if (!result.changes.empty()) {
            std::string text = several ? "Changes in " + result.target.label + ":\n" : "";
            for (const auto& line : result.changes)
                text += line + "\n";
            print(info, text + "\n");
        }
        if (!several && result.outcome != Outcome::Failed)
            print(info, summaryText(result));
        std::fflush(info);
        results.push_back(std::move(result));
    }
    if (several)
        print(info, "\n" + resultsTable(results));

    bool anyFailed = false, anyReportFailed = false, anyCommitted = false;
    std::vector<DatabaseReport> reports;
    for (const auto& r : results) {
        anyFailed = anyFailed || r.outcome == Outcome::Failed;
        anyReportFailed = anyReportFailed || r.outcome == Outcome::ReportFailed;
        anyCommitted = anyCommitted || r.outcome == Outcome::Converted;
        if (r.rows)
            reports.push_back({r.target.label, *r.rows});
    }

    if (!reports.empty()) {
        const std::string report = formatReport(reports, options.reportFormat, several);
        if (options.reportFile) {
            if (auto problem = writeFile(*options.reportFile, report)) {
                print(err, std::string(kProgram) + ": " + *problem +
                               (anyCommitted ? " (the conversion is committed)" : "") + "\n");
                if (anyCommitted)
                    anyReportFailed = true;
                else
                    anyFailed = true;
            }
        } else if (!report.empty()) {
            if (!csvOnStdout)
                print(out, "\n");
            // A terminal would run an escape sequence in a description; a file gets the exact text.
            print(out, isTerminal(out) ? displayLines(report) : report);
        }
    }
    std::fflush(out);

    if (stop.signal) {
        const std::vector<Target> notStarted(targets.list.begin() + next, targets.list.end());
        print(err, interruptedLine(stop, results, notStarted, several));
        return kExitInterruptedBase + stop.signal;
    }
    if (anyFailed)
        return kExitFailed;
    if (anyReportFailed)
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

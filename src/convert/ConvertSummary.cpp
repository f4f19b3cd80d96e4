/*
 * Turns the results of a call into the texts the operator reads: a summary for one database, a
 * table over several, and the line that ends an interrupted call. The functions keep no state and
 * print nothing. They build a string from a Result, Target or Stop, and ConvertRun.cpp passes it
 * through shownOn before printing it. The wording and the table follow the outcome, so a new
 * Outcome value needs a place in both switches and in the row cases of the table.
 */
#include "convert/ConvertSummary.h"

#include "convert/ConsoleText.h"

#include "platform/TextConv.h"

#include <algorithm>
#include <csignal>

namespace convert {

namespace {

using platform::toUtf8;

// The server is added only when it says more than the label: label "shop" on server "db1" gives
// "shop (db1)", while an empty server or one equal to the label gives the label alone.
std::string describe(const Target& target) {
    const std::string server = toUtf8(target.server);
    if (server.empty() || server == target.label)
        return target.label;
    return target.label + " (" + server + ")";
}

} // namespace

std::string leftAloneLine(const Target& target) {
    return "Left alone: " + describe(target) +
           " was converted before (keys beginning \"P01\"); --again converts it again.\n";
}

std::string duplicateLine(const Target& target) {
    return "Duplicate: " + describe(target) + " is the same database as " + target.duplicateOf +
           ", named before in this call: it is not converted twice.\n";
}

// Only Converted, Previewed and ReportFailed go on to the count lines; the other outcomes return
// from inside the switch. The line for Failed leaves out r.message, which the Runner prints to the
// error stream itself.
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
    case Outcome::LeftAlone:
        return leftAloneLine(r.target);
    case Outcome::Duplicate:
        return duplicateLine(r.target);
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
    // An absent count leaves the line out, while a report that ran and found nothing still shows
    // 0.
    if (r.reportRows)
        line("Rows of the duplicate description report", static_cast<long long>(*r.reportRows));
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
    case Outcome::LeftAlone:
        return "converted before, left alone";
    case Outcome::Duplicate:
        return "duplicate";
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case Outcome::Failed:
        break;
    }
    return "FAILED";
}

// The result is never zero, because callers test Stop::signal for zero to learn whether a stop
// came, and add it to the exit code's base. A recorded 15 stays 15; 0 or less becomes SIGINT.
int stopSignal(int recorded) {
    return recorded > 0 ? recorded : SIGINT;
}

// Works in two passes, since the widest label and outcome must be known before the heading is
// written.
std::string resultsTable(const std::vector<Result>& results) {
    const std::vector<std::string> heads = {"REMOVED",   "GROUPS",   "SKIPPED", "REKEYED",
                                            "CONVERTED", "REPEATED", "REPORT"};
    // The starting widths are the lengths of "DATABASE" and "OUTCOME", so the headings fit even
    // with no results. Labels are measured with columns(), as they may hold non-ASCII text;
    // outcome names are plain ASCII, where bytes and columns agree. With "converted before, left
    // alone" (28) among the results, the outcome column becomes 30 wide.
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
        if (r.outcome == Outcome::LeftAlone) {
            text += pad(r.target.label, nameWidth) + outcomeName(r.outcome) + "\n";
            continue;
        }
        if (r.outcome == Outcome::Duplicate) {
            text += pad(r.target.label, nameWidth) + "duplicate of " + r.target.duplicateOf +
                    ", not converted twice\n";
            continue;
        }
        text += pad(r.target.label, nameWidth) + pad(outcomeName(r.outcome), outcomeWidth);
        // The message takes the place of the counts.
        if (r.outcome == Outcome::Failed) {
            text += oneLine(r.message) + "\n";
            continue;
        }
        const auto& s = r.summary;
        // Same order and number as heads: the loop below indexes both by the size of heads, so a
        // column must be added to both and to the legend. The -1 stands for no report count and is
        // shown as "-", apart from a real 0.
        const long long values[] = {s.duplicateRowsDeleted,
                                    s.groupsConverted,
                                    s.groupsSkipped,
                                    s.productsRekeyed,
                                    s.productsAlreadyConverted,
                                    s.productsRepeatedDescription,
                                    r.reportRows ? static_cast<long long>(*r.reportRows) : -1};
        for (std::size_t i = 0; i < heads.size(); ++i)
            text += pad(values[i] < 0 ? "-" : std::to_string(values[i]), heads[i].size() + 2, true);
        // The conversion is committed, so the counts stay and the reason follows them.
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

// The finished results hold no interrupted run; those are named in stop.databases. With A
// converted, B stopped and C waiting, the line says nothing was changed in B, that A stays
// converted and that C was not started.
std::string interruptedLine(const Stop& stop, const std::vector<Result>& finished,
                            const std::vector<Target>& notStarted, bool several) {
    // The stop came once the one run had begun its commit: it finished, with all it writes.
    if (!several && stop.databases.empty() && finished.size() == 1 &&
        (finished.front().outcome == Outcome::Converted ||
         finished.front().outcome == Outcome::ReportFailed))
        return "Interrupted after the conversion was committed: " + finished.front().target.label +
               " stays converted.\n";
    std::string stopped;
    for (const auto& name : stop.databases)
        stopped += (stopped.empty() ? "" : ", ") + name;
    std::string line = "Interrupted: ";
    // With several, the line names the databases the stop rolled back, also when none finished.
    if (several && (!finished.empty() || !stopped.empty()))
        line += "the conversion was stopped and rolled back; nothing was changed" +
                (stopped.empty() ? std::string(" after the last database finished.")
                                 : " in " + stopped + ".");
    else
        line += "the conversion was stopped and rolled back; nothing was changed.";
    if (several) {
        std::string converted, rest;
        // Only committed databases are named, ReportFailed among them; finished ones that were
        // previewed, failed, left alone or duplicates go unmentioned.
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

} // namespace convert

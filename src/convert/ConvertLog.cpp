/*
 * Keeps a text log of one converter call: a starting line, a line per database and a closing line
 * with totals. The constructor settles the file, and each later method composes its line and
 * passes it to write, where failures to append end. told and notStarted also count the outcomes
 * that ended prints, so ended belongs after them.
 */
#include "convert/ConvertLog.h"

#include "convert/ConsoleText.h"
#include "convert/SummaryFile.h"

#include "platform/ModulePath.h"
#include "platform/TextConv.h"
#include "suite/LogShared.h"

#include <filesystem>

namespace convert {

namespace {

std::string twoDigits(long long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string stageWord(FailureStage stage) {
    switch (stage) {
    case FailureStage::Connection:
        return "connection";
    case FailureStage::Transaction:
        return "transaction";
    case FailureStage::Check:
        return "converted-before check";
    case FailureStage::Conversion:
        return "conversion, rolled back";
    case FailureStage::Report:
        return "report";
    case FailureStage::Closing:
        return "closing";
    case FailureStage::None:
        break;
    }
    return "";
}

} // namespace

std::string weeklyLogFile() {
    const std::u16string folder = suite::logging::logFolderText(platform::executablePath());
    // Without a log folder the name is empty, which ConvertLog takes as logging switched off.
    if (folder.empty())
        return {};
    const auto today = suite::logging::now();
    const auto week = suite::logging::isoWeekOf(today.year, today.month, today.day);
    // The year comes from the ISO week, not from today's date, as the two can differ around New
    // Year: 30 December 2024 lies in week 1 of 2025, so its file is "vellicor-convert202501.log".
    const std::string name =
        "vellicor-convert" + std::to_string(week.year) + twoDigits(week.week) + ".log";
    return (std::filesystem::path(folder) / name).string();
}

std::string durationText(std::chrono::steady_clock::duration duration) {
    using namespace std::chrono;
    // Cuts instead of rounding, so 59.99 s is 599 tenths and reads "59.9 s", never "60.0 s". From
    // an hour up the seconds are dropped: 3725 s gives "1 h 02 min".
    const long long tenths = duration_cast<milliseconds>(duration).count() / 100;
    const long long seconds = tenths / 10;
    if (seconds < 60)
        return std::to_string(seconds) + "." + std::to_string(tenths % 10) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min " + twoDigits(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + twoDigits(seconds / 60 % 60) + " min";
}

std::string logLine(const Result& r) {
    const std::string outcome = recordOutcome(r);
    std::string line = r.target.label + ": " + outcome;
    // Returns early because a duplicate was not converted itself and has no duration or counts to
    // tell.
    if (r.outcome == Outcome::Duplicate)
        return line + " of " + r.target.duplicateOf + ", not converted twice";
    line += " after " + durationText(r.duration);
    const auto& s = r.summary;
    if (r.outcome == Outcome::Converted || r.outcome == Outcome::Previewed)
        line += " (" + std::to_string(s.groupsConverted) + " groups, " +
                std::to_string(s.productsRekeyed) + " products re-keyed, " +
                std::to_string(s.duplicateRowsDeleted) + " repeated rows removed)";
    // Only these two outcomes show their message. oneLine keeps a client message of several lines
    // from breaking the rule of one log line per database.
    if (!r.message.empty() && (r.outcome == Outcome::Failed || r.outcome == Outcome::ReportFailed))
        line += " [" + stageWord(r.failureStage) + "]: " + oneLine(r.message);
    return line;
}

// Only an absent file falls back to the week's file; an empty name that was given stays empty and
// switches the log off.
ConvertLog::ConvertLog(std::optional<std::string> file)
    : fFile(file ? std::move(*file) : weeklyLogFile()) {
    if (fFile.empty())
        return;
    // The error code overload reports a folder that cannot be made without throwing, and the code
    // is ignored: logging must not stop the run. A bare file name has an empty parent path and
    // needs no folder.
    std::error_code ec;
    std::filesystem::create_directories(
        std::filesystem::path(platform::fromUtf8(fFile)).parent_path(), ec);
}

void ConvertLog::started(const std::vector<std::string>& args, std::size_t databases) {
    std::string line = "Started: vellicor-convert";
    for (const auto& arg : args)
        line += " " + arg;
    write(line + " (" + std::to_string(databases) +
          (databases == 1 ? " database)" : " databases)"));
}

void ConvertLog::told(const Result& result) {
    // Each result lands in exactly one counter, the first that matches. A converted or previewed
    // database counts as converted even when interruptedBy is set; with any other outcome an
    // interruption counts as failed. What remains, such as a duplicate or an uninterrupted
    // ReportFailed, is "other".
    if (result.outcome == Outcome::Converted || result.outcome == Outcome::Previewed)
        ++fConverted;
    else if (result.outcome == Outcome::Failed || result.interruptedBy)
        ++fFailed;
    else
        ++fOther;
    write(logLine(result));
}

void ConvertLog::notStarted(const Target& target) {
    // Counted too, so that the three totals add up to the number of databases when each is passed
    // once to told or notStarted.
    ++fOther;
    write(target.label + ": not started (stopped before)");
}

void ConvertLog::ended(int exitCode, std::chrono::steady_clock::duration elapsed) {
    write("Ended with exit code " + std::to_string(exitCode) + " after " + durationText(elapsed) +
          ": " + std::to_string(fConverted) + " converted, " + std::to_string(fFailed) +
          " failed, " + std::to_string(fOther) + " other");
}

void ConvertLog::write(const std::string& line) {
    if (fFile.empty())
        return;
    // The text conversions stand inside the try as well, so an exception from them is dropped like
    // one from the append.
    try {
        suite::logging::appendLine(platform::fromUtf8(fFile), platform::fromUtf8(line));
    } catch (const std::exception&) {
        // The log never stops a night's conversion.
    }
}

} // namespace convert

#pragma once

#include "convert/ConvertOne.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The machine-readable record of a night: a JSON object per database and call on a line of its
// own (JSON lines), appended to the file so that a re-run adds its records to the night's.
namespace convert {

// A time as ISO 8601 in UTC, to the second ("2026-12-19T18:30:05Z").
std::string isoUtc(std::chrono::system_clock::time_point at);

// A UTF-8 text as a JSON string, quotes included; control characters escaped.
std::string jsonString(std::string_view text);

// The word of an outcome in the record ("converted", "failed", "left alone", "duplicate").
std::string recordOutcome(const Result& result);

// The record of one database's run in a call that began at callStart: entry name, location,
// outcome, counts, start, duration, failure code and text; no line end.
std::string summaryRecord(const Result& result, std::chrono::system_clock::time_point callStart);
// The record of a database that a stop left unstarted.
std::string notStartedRecord(const Target& target, std::chrono::system_clock::time_point callStart);

// The databases of a summary's text whose last record tells that they did not end converted
// (failed, stopped, not started), in the order of those records. A line that is not a record of
// a database is a problem naming its line number.
struct Unfinished {
    std::vector<std::string> databases;
    std::optional<std::string> problem;
};
Unfinished unfinishedIn(std::string_view summaryText);

// The summary file of a call: opened for appending when the call starts, a line written and
// flushed as each database is told, so that a killed night keeps the lines before.
class SummaryFile {
public:
    SummaryFile(std::string file, std::chrono::system_clock::time_point callStart);
    ~SummaryFile();
    SummaryFile(const SummaryFile&) = delete;
    SummaryFile& operator=(const SummaryFile&) = delete;

    void add(const Result& result);
    void addNotStarted(const Target& target);
    // Why the file could not be opened or written, so far.
    const std::optional<std::string>& problem() const { return fProblem; }
    // Closes the file; the reason of the first failed write, if any.
    std::optional<std::string> finish();

private:
    void put(const std::string& line);

    std::string fFile;
    std::chrono::system_clock::time_point fCallStart;
    std::FILE* fStream = nullptr;
    std::optional<std::string> fProblem;
};

} // namespace convert

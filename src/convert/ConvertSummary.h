#pragma once

#include "convert/ConvertOne.h"
#include "convert/ConvertTargets.h"

#include <string>
#include <vector>

// What the converter tells after its runs: one database's summary, the table of --all, the line
// of a stop.
namespace convert {

// The summary of one database's run (its counts), or the line of its outcome.
std::string summaryText(const Result& result);

// The line for a database converted before that was left alone.
std::string leftAloneLine(const Target& target);

// The line for a database named twice in a call (the same file or entry as one before).
std::string duplicateLine(const Target& target);

// Every database's outcome with its counts, or the failure's message (--all).
std::string resultsTable(const std::vector<Result>& results);

// The word of a database's outcome in the --all table ("converted", "FAILED").
std::string outcomeName(Outcome outcome);

// Where a stop asked for by a signal ended the call.
struct Stop {
    int signal = 0;
    std::vector<std::string> databases; // those whose runs were stopped (rolled back), in order
};

// The signal a stop is told with: the one recorded, or Ctrl+C's for a stop asked otherwise.
int stopSignal(int recorded);

// The one line that tells of a stop: what was rolled back, and with --all what stays converted
// and what was not started.
std::string interruptedLine(const Stop& stop, const std::vector<Result>& finished,
                            const std::vector<Target>& notStarted, bool several);

} // namespace convert

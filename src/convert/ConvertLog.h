#pragma once

#include "convert/ConvertOne.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The converter's own log, for the technician who reads after the night what happened: a line
// when a call starts, one per database told (its outcome, duration and failure) and one when
// the call ends. Lines go to the week's file vellicor-convert<year><week>.log in the suite's log
// folder (beside the program where it was built, else the user's state folder), or to the file
// --log names. The window's own log stays as the suite keeps it, empty.
namespace convert {

// The week's log file of this process (UTF-8 path).
std::string weeklyLogFile();

// "12.3 s", "4 min 05 s", "1 h 02 min".
std::string durationText(std::chrono::steady_clock::duration duration);

// The line of one database: "SHOP3: failed after 2.1 s (connection): cannot connect ...".
std::string logLine(const Result& result);

class ConvertLog {
public:
    // file: --log's file, else the week's file. Nothing is written for an empty file name.
    explicit ConvertLog(std::optional<std::string> file);

    void started(const std::vector<std::string>& args, std::size_t databases);
    void told(const Result& result);
    void notStarted(const Target& target);
    void ended(int exitCode, std::chrono::steady_clock::duration elapsed);

    const std::string& file() const { return fFile; }

private:
    void write(const std::string& line);

    std::string fFile;
    std::size_t fConverted = 0, fFailed = 0, fOther = 0;
};

} // namespace convert

#pragma once

#include "convert/Output.h"
#include "convert/Spool.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The files the converter writes (the report, the change map).
namespace convert {

// The name that stands for standard output instead of a file.
inline constexpr const char* kStandardOutput = "-";

// Whether two paths name the same file however they are written: the same file of the system
// (device and file number: links, "..", relative or absolute) when both exist, else the same
// absolute path after "." and ".." and links of its existing part are resolved (letter case
// ignored on Windows, whose file names ignore it).
bool sameFile(const std::string& one, const std::string& other);

// One output of the call (the report, the change map), written part after part in the order of
// the database list: into its file (opened before the call changed anything) as each part comes,
// the file put in its place whole at each publish(), so that it holds every finished database's
// part even if the call is killed later; or, for standard output ("-"), held until finish(), so
// that it follows everything else the call writes there. Every write is checked; the first
// failure is kept and ends the writing.
class OrderedOutput {
public:
    // shownOnTerminal: text written to a terminal shows its control characters as "?"
    // (shownOn).
    OrderedOutput(Output output, std::FILE* standardOutput, bool shownOnTerminal);
    OrderedOutput(const OrderedOutput&) = delete;
    OrderedOutput& operator=(const OrderedOutput&) = delete;

    // Marks the output begun (an output with no part yet is written all the same).
    void begin() { fBegun = true; }
    bool begun() const { return fBegun; }
    void write(std::string text);
    void write(Spool spool);
    // What the file holds now, whole, in its place (after a database's part: a point where it
    // is whole). Nothing for standard output, which is written at finish.
    std::optional<std::string> publish();
    // Writes what waits for standard output, after `leading` when any of it is not empty, or
    // puts the file in its place a last time. Returns the reason of the first failure.
    std::optional<std::string> finish(const std::string& leading = {});

private:
    Output fOutput;
    std::FILE* fStandardOutput;
    bool fShown;
    bool fBegun = false;
    std::vector<std::variant<std::string, Spool>> fHeld; // for standard output
    std::optional<std::string> fProblem;
};

} // namespace convert

#pragma once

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

// Whether the file can be written, checked before anything changes; a file that did not exist is
// not left behind. `what` names the file in the message ("report file").
std::optional<std::string> checkWritable(const std::string& file, const std::string& what);

// One output of the call (the report, the change map), written part after part in the order of
// the database list: into its file as each part comes, so that a file holds every finished
// database's part even if the call is killed later; or, for standard output ("-"), held until
// finish(), so that it follows everything else the call writes there. Every write is checked up
// to the file's close; the first failure is kept and ends the writing.
class OrderedOutput {
public:
    // what names the output in a message ("report file"). shownOnTerminal: text written to a
    // terminal shows its control characters as "?" (shownOn).
    OrderedOutput(std::string file, std::string what, std::FILE* standardOutput,
                  bool shownOnTerminal);
    ~OrderedOutput();
    OrderedOutput(const OrderedOutput&) = delete;
    OrderedOutput& operator=(const OrderedOutput&) = delete;

    // Makes the file (an output with no part yet exists all the same); the first write does too.
    void begin();
    bool begun() const { return fBegun; }
    void write(std::string text);
    void write(Spool spool);
    // Writes what waits for standard output, after `leading` when any of it is not empty, or
    // closes the file. Returns the reason of the first failure.
    std::optional<std::string> finish(const std::string& leading = {});

private:
    void put(std::string_view text);
    void fail(int error);

    std::string fFile;
    std::string fWhat;
    std::FILE* fStandardOutput;
    bool fShown;
    bool fBegun = false;
    std::FILE* fStream = nullptr;
    std::vector<std::variant<std::string, Spool>> fHeld; // for standard output
    std::optional<std::string> fProblem;
};

} // namespace convert

#pragma once

#include "convert/ConvertTargets.h"

#include "platform/StagedFile.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The files a call of the converter writes (the report, the change map, and any other output),
// each opened before anything changes and put in its place whole.
namespace convert {

// The option that lets a call replace an output file that holds an earlier run's record.
inline constexpr const char* kOverwriteOption = "--overwrite";

// What no output of a call may be written over: the call's databases, every database of the
// settings' list, the settings files themselves, and the call's other outputs.
class OutputGuard {
public:
    // The guard of a call with these targets: they, the settings' list and the settings files.
    static OutputGuard forCall(const std::vector<Target>& targets);

    // A database the output must not be: its name for the message and its location (a path of
    // this machine, or a server location, which counts when its host is this machine). A
    // target of the call (`ofCall`) whose file cannot be told apart from an output refuses
    // every output; one that only the settings list is refused when it is the output.
    void addDatabase(const std::string& name, const std::u16string& location, bool ofCall);
    void addSettingsFile(const std::filesystem::path& file);
    // Another output of the call, opened before (`what` names it): no two outputs are one file.
    void addOutput(const std::string& file, const std::string& what);

    // Why the file must not be an output (`what` names it: "report file"); nothing when it may.
    std::optional<std::string> refusal(const std::string& file, const std::string& what) const;

private:
    struct Guarded {
        std::string name;          // for the message
        std::string location;      // as given
        std::string path;          // the file on this machine; empty when unknown
        std::string unknownReason; // why a server's file on this machine cannot be told apart
        bool ofCall = false;
        bool settings = false;
        bool output = false;
    };
    std::vector<Guarded> fGuarded;
};

// An output that cannot be made as asked; the message says why (a usage error of the call).
class OutputRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One output of a call. A file is made as a new temporary file beside its target before anything
// changes (never through a link, never a FIFO or a device), written through that handle, and
// each publish() puts everything written so far, synced, in the target's place in one step: the
// target is always its old self or a whole version of the new text, whatever ends the program.
// "-" (kStandardOutput) is standard output instead, written as it comes.
//
// An existing file with anything in it is an earlier run's record: it is refused unless the call
// allows replacing it (--overwrite); an empty one is replaced.
class Output {
public:
    // Throws OutputRefused. `what` names the output in messages ("change map file"). The guard
    // should know the call's outputs opened before (OutputGuard::addOutput).
    static Output open(const std::string& file, const std::string& what, const OutputGuard& guard,
                       bool replace, std::FILE* standardOutput);

    Output(Output&&) noexcept = default;
    Output& operator=(Output&&) noexcept = default;
    ~Output() = default; // an output never finished leaves its target as last published

    bool isStandardOutput() const { return !fStaged; }
    const std::string& file() const { return fFile; }
    const std::string& what() const { return fWhat; }

    // Appends the text; the first failure is kept (problem()) and ends the writing.
    void write(std::string_view text);
    // Everything written so far in the target's place, whole and synced (on standard output:
    // flushed). Does nothing when nothing was written since the last publish, except the first.
    std::optional<std::string> publish();
    // The last publish; the output takes nothing more.
    std::optional<std::string> finish();
    const std::optional<std::string>& problem() const { return fProblem; }

private:
    Output(std::string file, std::string what, std::FILE* standardOutput,
           std::unique_ptr<platform::StagedFile> staged);

    std::string fFile;
    std::string fWhat;
    std::FILE* fStandardOutput = nullptr;
    std::unique_ptr<platform::StagedFile> fStaged;
    bool fFinished = false;
    std::optional<std::string> fProblem;
};

} // namespace convert

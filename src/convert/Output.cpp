/*
 * Writes the output files of a call without letting one replace a database, a settings file or
 * another output. OutputGuard::forCall gathers the files to protect, and Output::open asks the
 * guard before it stages anything, throwing OutputRefused when the answer is no. Text then goes
 * through write into a staged file, which publish or finish puts in place. The first failure is
 * kept in fProblem, stops later writes and is what finish returns. Standard output goes the same
 * way without a staged file.
 */
#include "convert/Output.h"

#include "convert/ConsoleText.h"
#include "convert/OutputFile.h"

#include "data/DatabaseLocation.h"
#include "platform/TextConv.h"

#ifndef _WIN32
#include "platform/RegHiveFile.h"
#endif

#include <cerrno>
#include <cstring>

namespace convert {

namespace {

namespace fs = std::filesystem;

// Windows needs the UTF-8 name converted to open the right file; elsewhere the bytes are the name
// and pass unchanged.
fs::path pathOf(const std::string& file) {
#ifdef _WIN32
    return fs::path(platform::fromUtf8(file));
#else
    return fs::path(file);
#endif
}

} // namespace

OutputGuard OutputGuard::forCall(const std::vector<Target>& targets) {
    OutputGuard guard;
    std::vector<DatabaseEntry> entries;
    try {
        entries = configuredDatabases();
    } catch (const std::exception&) {
        // Settings that cannot be read name no database here; the targets are guarded all the
        // same, and the settings files below.
    }
    // The call's targets go in before the whole list, and refusal stops at its first match, so a
    // message names the database as the call does.
    for (const auto& t : targets) {
        if (t.current) {
            // The current database is found by the data module once the run starts: guarded
            // here by its entry of the list.
            for (const auto& e : entries)
                if (e.current) {
                    // The same entry is added once more by the loop over all entries, but without
                    // ofCall. This addition is the one that lets an unknown path refuse an output.
                    guard.addDatabase(platform::toUtf8(e.name), e.serverPath, true);
                    guard.addDatabase(platform::toUtf8(e.name), e.localPath, true);
                }
            continue;
        }
        guard.addDatabase(t.label, t.server, true);
        guard.addDatabase(t.label, t.local, true);
    }
    // Databases outside the call are protected too, as far as their path is known.
    for (const auto& e : entries) {
        guard.addDatabase(platform::toUtf8(e.name), e.localPath, false);
        guard.addDatabase(platform::toUtf8(e.name), e.serverPath, false);
    }
#ifndef _WIN32
    // Here the settings are kept in hive files, which an output could name like any other file; a
    // root without a path adds nothing.
    for (const auto root : {platform::RootKey::LocalMachine, platform::RootKey::CurrentUser})
        if (const fs::path hive = platform::hive::hivePath(root); !hive.empty())
            guard.addSettingsFile(hive);
#endif
    return guard;
}

// Records a location under the path it has on this machine, or the reason why that path cannot be
// told. An empty location adds nothing.
void OutputGuard::addDatabase(const std::string& name, const std::u16string& location,
                              bool ofCall) {
    if (location.empty())
        return;
    Guarded g;
    g.name = name;
    g.location = platform::toUtf8(location);
    g.ofCall = ofCall;
    if (data::isLocalLocation(location)) {
        g.path = g.location;
    } else {
        const ServerLocation at = serverLocation(location);
        if (!isThisMachine(at.host))
            return; // another machine's file: no output of this one can be it
        std::string path = at.path;
#ifndef _WIN32
        // "inet://host/srv/x.fdb" writes the absolute path with one slash less.
        if (g.location.find("://") != std::string::npos && !path.starts_with("/"))
            path = "/" + path;
#endif
        // For an alias such as "localhost:main" the path stays empty, so it can match no file and
        // only the reason is left for refusal to use.
        if (!pathOf(path).is_absolute()) {
            g.unknownReason = "the server opens it by a name of its own (an alias), not by a "
                              "path; give the location with the file's path";
        } else {
            g.path = path;
            // The path is kept even when the file cannot be examined, so it is still compared. A
            // failed look without an error code records no reason.
            int error = 0;
            if (!platform::identityOf(pathOf(path), &error) && error != 0)
                g.unknownReason = "its file " + path + " cannot be examined by this user (" +
                                  std::strerror(error) +
                                  "); run as a user who may read the server's folder";
        }
    }
    fGuarded.push_back(std::move(g));
}

void OutputGuard::addSettingsFile(const fs::path& file) {
    Guarded g;
#ifdef _WIN32
    g.path = platform::toUtf8(file.u16string());
#else
    g.path = file.string();
#endif
    // Name and location are both the path, as a settings file has no entry name.
    g.name = g.location = g.path;
    g.settings = true;
    fGuarded.push_back(std::move(g));
}

// Output::open does not register its own file, so the caller must add each output here for a later
// one to be checked against it. Standard output is no file that could be overwritten.
void OutputGuard::addOutput(const std::string& file, const std::string& what) {
    if (file == kStandardOutput)
        return;
    Guarded g;
    g.name = what;
    g.location = g.path = file;
    g.output = true;
    fGuarded.push_back(std::move(g));
}

std::optional<std::string> OutputGuard::refusal(const std::string& file,
                                                const std::string& what) const {
    const std::string output = "the " + what + " " + file;
    // Certain matches are looked for among all entries first, so that the clear message wins over
    // the "cannot be told apart" one below.
    for (const auto& g : fGuarded) {
        if (g.path.empty() || !sameFile(file, g.path))
            continue;
        if (g.output)
            return "the " + g.name + " and the " + what + " are the same file (" + file +
                   "): one would overwrite the other";
        if (g.settings)
            return output + " is the settings file " + g.path +
                   ": writing it would replace the suite's settings";
        return output + " is the database " +
               (g.name == g.location ? g.location : g.name + " (" + g.location + ")") +
               ": writing it would destroy the database";
    }
    // Only databases of the call refuse on doubt. Otherwise one alias anywhere in the settings
    // would block every output file.
    for (const auto& g : fGuarded)
        if (g.ofCall && !g.unknownReason.empty())
            return output + " cannot be told apart from the database " +
                   (g.name == g.location ? g.location : g.name + " (" + g.location + ")") +
                   ", whose server runs on this machine: " + g.unknownReason;
    return std::nullopt;
}

Output::Output(std::string file, std::string what, std::FILE* standardOutput,
               std::unique_ptr<platform::StagedFile> staged)
    : fFile(std::move(file)), fWhat(std::move(what)), fStandardOutput(standardOutput),
      fStaged(std::move(staged)) {}

Output Output::open(const std::string& file, const std::string& what, const OutputGuard& guard,
                    bool replace, std::FILE* standardOutput) {
    if (file == kStandardOutput)
        return Output(file, what, standardOutput, nullptr);
    // Asked before a StagedFile is made for the name, so a refused output gets no staging at all.
    if (auto refusal = guard.refusal(file, what))
        throw OutputRefused(*refusal);
    std::unique_ptr<platform::StagedFile> staged;
    try {
        staged = std::make_unique<platform::StagedFile>(pathOf(file), what);
    } catch (const platform::StagedFileError& e) {
        // Passed on as OutputRefused, so that a caller meets one type for every reason an output
        // cannot be opened.
        throw OutputRefused(e.what());
    }
    // A re-run after a partial failure must not wipe the first run's record.
    if (staged->targetExisted() && staged->targetSize() > 0 && !replace)
        throw OutputRefused("the " + what + " " + file +
                            " exists and may hold an earlier run's record: name a new file, or "
                            "give " +
                            kOverwriteOption + " to replace it");
    return Output(file, what, standardOutput, std::move(staged));
}

// After a failed write the rest is dropped and the first problem stays, so callers may go on
// writing and ask for the outcome once at the end.
void Output::write(std::string_view text) {
    if (fProblem || fFinished || text.empty())
        return;
    if (!fStaged) {
        print(fStandardOutput, std::string(text));
        return;
    }
    fProblem = fStaged->write(text);
}

// May be called more than once: the file is put in place only while it is unpublished, and a
// problem met earlier keeps an incomplete file from being published.
std::optional<std::string> Output::publish() {
    if (fFinished || fProblem)
        return fProblem;
    if (!fStaged) {
        flush(fStandardOutput);
        return std::nullopt;
    }
    if (fStaged->unpublished())
        fProblem = fStaged->publish();
    return fProblem;
}

// Ends the output for good; a second call only gives the same result again.
std::optional<std::string> Output::finish() {
    if (fFinished)
        return fProblem;
    publish();
    // Set after publish, which does nothing once fFinished is true.
    fFinished = true;
    fStaged.reset(); // the files aside go; the target stays
    return fProblem;
}

} // namespace convert

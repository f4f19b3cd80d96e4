#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A file written aside and put in its target's place whole, so that the target is always either
// what it was or a complete version of the new text, never a half-written one, and so that the
// target's name is never followed to another file (a link, a FIFO, a device) while it is written.
namespace platform {

// Which file of the system a path names: the same pair is the same file however it is reached.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file the path names (links followed), or nothing when it cannot be found.
// `error` (optional) takes the reason then: 0 when the file does not exist, else the system's
// error number (a folder of the path that this user may not search, say).
std::optional<FileIdentity> identityOf(const std::filesystem::path& path, int* error = nullptr);

// Why a staged file cannot be made; the text names the file.
class StagedFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StagedFile {
public:
    // Checks the target and makes a new temporary file beside it (in the same folder, under a
    // hidden name of its own, created exclusively and never through a link). The target may be
    // missing or a regular file that this process may write and replace; a link, a folder, a
    // FIFO or a device is refused. Throws StagedFileError; `what` names the file in the message
    // ("report file").
    StagedFile(const std::filesystem::path& target, const std::string& what);
    ~StagedFile(); // removes the temporary files; the target stays as last published
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::filesystem::path& target() const { return fTarget; }
    // Whether the target existed when the file was made, and its size then.
    bool targetExisted() const { return fExisted; }
    std::uint64_t targetSize() const { return fExistingSize; }
    // The identity the target had when the file was made.
    std::optional<FileIdentity> targetIdentity() const { return fExistingIdentity; }

    // Appends the text to the file aside; the target does not change.
    // Returns the reason of a failure (the first one is kept, and later writes are dropped).
    std::optional<std::string> write(std::string_view text);
    // Everything written so far, synced to the disk, replaces the target in one step. Each
    // publish leaves the target whole; publishing again adds what was written since.
    std::optional<std::string> publish();
    // Whether anything was written since the last publish (or nothing was ever published).
    bool unpublished() const { return !fEverPublished || fWritten != fPublished; }
    // The first failure, if any.
    const std::optional<std::string>& problem() const { return fProblem; }

private:
    struct Twin;
    std::optional<std::string> fail(const std::string& step, int error);
    std::optional<std::string> catchUp(Twin& lagging, const Twin& ahead);
    std::optional<std::string> publishByCopy();
    void removeTwins();

    std::filesystem::path fTarget;
    std::string fWhat;
    bool fExisted = false;
    std::uint64_t fExistingSize = 0;
    std::optional<FileIdentity> fExistingIdentity;
    std::uint64_t fWritten = 0;   // bytes written in all
    std::uint64_t fPublished = 0; // bytes in the target since the last publish
    bool fEverPublished = false;
    std::optional<std::string> fProblem;

    // Two files take turns: one is the target (by a second name) while the other is written
    // and caught up, so that each publish costs what was written since the last one.
    struct Twin {
        std::string name; // in the target's folder
        std::uint64_t size = 0;
#ifdef _WIN32
        void* handle = nullptr;
#else
        int fd = -1;
#endif
    };
    Twin fTwins[2];
    int fWriting = 0;   // the twin written now; the other one is the target after a publish
    bool fLinks = true; // hard links work in the folder; else each publish copies everything
#ifndef _WIN32
    int fFolder = -1;
    unsigned fMode = 0666;
#endif
};

} // namespace platform

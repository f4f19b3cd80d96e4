/*
 * Writes a file through hidden side files in the target's folder, so that the target changes only
 * when a finished version is moved over it. The constructor checks the target and makes the side
 * files, write appends to one, and publish, which may be called repeatedly, puts everything
 * written so far under the target's name. Where hard links work, two twins take turns, since a
 * published twin shares its contents with the target; otherwise, and on Windows, each publish
 * moves a fresh copy. The first failure is kept and returned by later write and publish calls.
 */
#include "platform/StagedFile.h"

#include "platform/TextConv.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

// Bytes copied per read at most, so memory use does not grow with the file: 600 KiB goes in pieces
// of 256, 256 and 88 KiB.
constexpr std::size_t kCopyPiece = 256 * 1024;

std::string shown(const fs::path& path) {
#ifdef _WIN32
    return toUtf8(path.u16string());
#else
    return path.string();
#endif
}

// A name for a new file beside the target's, hidden and unlikely to exist.
std::string sideName(const std::string& target, const char* kind) {
    // One generator per thread, seeded on first use, so threads need no lock to draw names.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 8; ++i)
        tag += digits[random() % 36];
    return "." + target + ".vellicor-" + tag + kind;
}

} // namespace

#ifndef _WIN32

namespace {

// Writes the whole block at a fixed offset, leaving the descriptor's own position alone. pwrite
// may take only part of the data, so pointer, size and offset move on together: if 60 of 100 bytes
// at offset 500 are taken, the next call writes 40 at 560. On false, errno holds the reason.
bool writeAt(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Copies [from, to) of one file to the same place of another.
bool copyRange(int source, int target, std::uint64_t from, std::uint64_t to) {
    std::vector<char> piece(kCopyPiece);
    while (from < to) {
        const ssize_t n =
            ::pread(source, piece.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), to - from)),
                    static_cast<off_t>(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The source ended before the range did. A read of zero bytes sets no errno, so one is
            // supplied for the caller's message.
            if (n == 0)
                errno = EIO;
            return false;
        }
        if (!writeAt(target, piece.data(), static_cast<std::size_t>(n), from))
            return false;
        from += static_cast<std::uint64_t>(n);
    }
    return true;
}

// A new file of the folder, made exclusively under a fresh name; -1 and errno on failure.
int makeSideFile(int folder, const std::string& target, const char* kind, unsigned mode,
                 std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = sideName(target, kind);
        // O_EXCL makes the call fail if the name is already there, even as a symbolic link, so an
        // existing file is never opened or cut short.
        const int fd = ::openat(folder, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name collision is worth another try. After 100 of them errno is still EEXIST for
        // the caller to report.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

// Device and inode number together identify a file, so two paths to the same file compare alike;
// stat follows symbolic links. On failure, an error of 0 means that nothing exists at the path,
// and any other value is the errno. On success error is not written.
std::optional<FileIdentity> identityOf(const fs::path& path, int* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (error)
            *error = (errno == ENOENT || errno == ENOTDIR) ? 0 : errno;
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

StagedFile::StagedFile(const fs::path& target, const std::string& what)
    : fTarget(target), fWhat(what) {
    const auto refuse = [&](const std::string& why) {
        throw StagedFileError("the " + what + " " + shown(target) + " " + why);
    };
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        refuse("is a folder");
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The later checks, links, renames and deletions use this descriptor, so they stay in the same
    // folder even if its path comes to mean another one meanwhile.
    fFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFolder < 0)
        throw StagedFileError("cannot write the " + what + " " + shown(target) + ": " +
                              std::strerror(errno));
    struct stat info {};
    // The link itself is examined, not what it points to: a rename would replace the link and
    // leave the file behind it unchanged.
    if (::fstatat(fFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            refuse("is a symbolic link: name the file it points to, or another file");
        if (S_ISDIR(info.st_mode))
            refuse("is a folder");
        if (!S_ISREG(info.st_mode))
            refuse("is not a regular file (a FIFO, a device or a socket): name a file, or - "
                   "for standard output");
        // Replacing a file by rename needs write permission on the folder only, so without this
        // check a write-protected target would be replaced all the same. AT_EACCESS tests the
        // effective user.
        if (::faccessat(fFolder, name.c_str(), W_OK, AT_EACCESS) != 0)
            throw StagedFileError("cannot write the " + what + " " + shown(target) + ": " +
                                  std::strerror(errno));
        struct stat folderInfo {};
        const uid_t me = ::geteuid();
        // In a folder with the sticky bit, such as /tmp, a file can be replaced only by its owner,
        // the folder's owner or root. Checking now reports it before any text is written, not at
        // the first publish.
        if (::fstat(fFolder, &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) && me != 0 &&
            info.st_uid != me && folderInfo.st_uid != me)
            refuse("belongs to another user in a shared folder, where only its owner may "
                   "replace it");
        fExisted = true;
        fExistingSize = static_cast<std::uint64_t>(info.st_size);
        fExistingIdentity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                         static_cast<std::uint64_t>(info.st_ino)};
        // Only the permission bits are carried over; set-user-ID, set-group-ID and sticky bits are
        // dropped.
        fMode = info.st_mode & 0777;
    } else if (errno != ENOENT) {
        // ENOENT is the ordinary case of a target that does not exist yet. Any other error leaves
        // its state unknown, so the constructor gives up.
        throw StagedFileError("cannot write the " + what + " " + shown(target) + ": " +
                              std::strerror(errno));
    }
    for (auto& twin : fTwins) {
        twin.fd = makeSideFile(fFolder, name, ".tmp", fMode, twin.name);
        if (twin.fd < 0) {
            // Saved first, as the clean-up calls may change errno. The clean-up is done by hand
            // because a constructor that throws never gets its destructor run.
            const int error = errno;
            removeTwins();
            ::close(fFolder);
            throw StagedFileError(
                "cannot write the " + what + " " + shown(target) +
                ": cannot make a new file in its folder: " + std::strerror(error));
        }
        // Published, the file has the old one's mode (the umask may have taken bits away).
        if (fExisted)
            ::fchmod(twin.fd, fMode);
    }
}

StagedFile::~StagedFile() {
    removeTwins();
    if (fFolder >= 0)
        ::close(fFolder);
}

// Safe to repeat: a closed twin is marked with -1 and skipped next time. It needs fFolder still
// open for the unlinking, so the destructor closes the folder afterwards.
void StagedFile::removeTwins() {
    for (auto& twin : fTwins) {
        if (twin.fd < 0)
            continue;
        ::close(twin.fd);
        twin.fd = -1;
        // The published twin's side name goes; the target's name stays.
        ::unlinkat(fFolder, twin.name.c_str(), 0);
    }
}

// Keeps only the first problem, the one that explains the rest; write and publish test fProblem
// before doing anything. An error of 0 is reported as EIO, so the message never says that all went
// well.
std::optional<std::string> StagedFile::fail(const std::string& step, int error) {
    if (!fProblem)
        fProblem = "cannot " + step + " the " + fWhat + " " + shown(fTarget) + ": " +
                   std::strerror(error != 0 ? error : EIO);
    return fProblem;
}

// Brings the twin about to be written level with the other one by copying only the bytes it lacks.
// Example: 100 bytes go to twin 0 and are published; the next write first copies bytes 0 to 100 to
// twin 1. After 20 more bytes and a publish, twin 0 lacks only 100 to 120.
std::optional<std::string> StagedFile::catchUp(Twin& lagging, const Twin& ahead) {
    if (lagging.size >= ahead.size)
        return std::nullopt;
    if (!copyRange(ahead.fd, lagging.fd, lagging.size, ahead.size))
        return fail("write", errno);
    // Raised only after the whole range has been copied, so size never counts bytes that may be
    // missing.
    lagging.size = ahead.size;
    return std::nullopt;
}

std::optional<std::string> StagedFile::write(std::string_view text) {
    if (fProblem)
        return fProblem;
    Twin& twin = fTwins[fWriting];
    // Must come before the append: the new text belongs at the end of everything written so far,
    // and twin.size is that end only once the twin has caught up.
    if (auto problem = catchUp(twin, fTwins[1 - fWriting]))
        return problem;
    if (!writeAt(twin.fd, text.data(), text.size(), twin.size))
        return fail("write", errno);
    twin.size += text.size();
    fWritten += text.size();
    return std::nullopt;
}

std::optional<std::string> StagedFile::publish() {
    if (fProblem)
        return fProblem;
    Twin& twin = fTwins[fWriting];
    // Needed here too, for a publish that follows another with no write between: the twin whose
    // turn it is still lacks the latest text.
    if (auto problem = catchUp(twin, fTwins[1 - fWriting]))
        return problem;
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file with missing contents.
    if (::fsync(twin.fd) != 0)
        return fail("write", errno);
    if (!fLinks)
        return publishByCopy();
    const std::string target = fTarget.filename().string();
    std::string name;
    // A second name for the twin, moved over the target: the twin itself stays for the next
    // publish's catch-up.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = sideName(target, ".new");
        // linkat cannot replace an existing name, so the link is made under a side name and the
        // rename then puts it over the target in one step.
        if (::linkat(fFolder, twin.name.c_str(), fFolder, name.c_str(), 0) == 0)
            break;
        if (errno == EEXIST)
            continue;
        // A file system without hard links (a FAT stick): a whole copy each time.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS) {
            // Remembered, so later publishes go straight to the copy.
            fLinks = false;
            return publishByCopy();
        }
        return fail("write", errno);
    }
    // Anyone opening the target sees the old file or the new one, never a mixture. On failure the
    // old target stays and only the extra name is removed.
    if (::renameat(fFolder, name.c_str(), fFolder, target.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(fFolder, name.c_str(), 0);
        return fail("replace", error);
    }
    ::fsync(fFolder);
    fPublished = fWritten;
    fEverPublished = true;
    // The twin just published is now the same file as the target, and writing to it would change
    // the target in place. The other twin is free, because this rename has taken the target's name
    // from it.
    fWriting = 1 - fWriting;
    return std::nullopt;
}

// Publishes without hard links: copies the whole twin to a third side file, then renames that over
// the target. The twin never becomes the target, so fWriting stays as it is and the same twin goes
// on growing.
std::optional<std::string> StagedFile::publishByCopy() {
    const Twin& twin = fTwins[fWriting];
    std::string name;
    const int fd = makeSideFile(fFolder, fTarget.filename().string(), ".new", fMode, name);
    if (fd < 0)
        return fail("write", errno);
    // Each step runs only if the one before succeeded. An existing target's mode is set
    // explicitly, as the umask may have reduced it at creation; a new file keeps the reduced mode.
    bool ok = copyRange(twin.fd, fd, 0, twin.size) && (!fExisted || ::fchmod(fd, fMode) == 0) &&
              ::fsync(fd) == 0;
    int error = errno;
    // close stands first so that it runs even after a failed copy; with the operands swapped, the
    // descriptor would stay open.
    ok = ::close(fd) == 0 && ok;
    // Reached only with a complete copy on disk, so a partial one never replaces the target.
    if (ok && ::renameat(fFolder, name.c_str(), fFolder, fTarget.filename().c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlinkat(fFolder, name.c_str(), 0);
        return fail("write", error);
    }
    ::fsync(fFolder);
    fPublished = fWritten;
    fEverPublished = true;
    return std::nullopt;
}

#else // _WIN32

namespace {

HANDLE handleOf(void* handle) {
    return static_cast<HANDLE>(handle);
}

// The system allocates the text, hence the LocalFree. Trailing line breaks, spaces and full stops
// are cut so that the text fits into a longer message: "Access is denied." with its line break
// becomes "Access is denied".
std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text ? toUtf8(fromWide(text)) : "error " + std::to_string(error);
    if (text)
        LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

bool writeAt(HANDLE file, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        OVERLAPPED at{};
        // The 64-bit offset is passed in two halves: 5 GiB is 0x140000000, giving OffsetHigh 1 and
        // Offset 0x40000000.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD n = 0;
        // WriteFile counts in 32 bits, so a larger block goes in pieces of at most 1 GiB; a plain
        // cast would cut the size short.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(file, data, chunk, &n, &at))
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool copyRange(HANDLE source, HANDLE target, std::uint64_t from, std::uint64_t to) {
    std::vector<char> piece(kCopyPiece);
    while (from < to) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD n = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(piece.size(), to - from));
        if (!ReadFile(source, piece.data(), wanted, &n, &at))
            return false;
        if (n == 0) {
            // A successful read of nothing leaves no error code, so the callers, which ask
            // GetLastError, are given one.
            SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        if (!writeAt(target, piece.data(), n, from))
            return false;
        from += n;
    }
    return true;
}

HANDLE makeSideFile(const fs::path& folder, const std::string& target, const char* kind,
                    std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = sideName(target, kind);
        const fs::path path = folder / fs::path(fromUtf8(name));
        // CREATE_NEW refuses an existing name. While the handle is open, others may read, rename
        // or delete the file but not open it for writing.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(L".");
}

} // namespace

std::optional<FileIdentity> identityOf(const fs::path& path, int* error) {
    // Asking for no access rights is enough to query the identity, even of a file that may not be
    // read. FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well.
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (error)
            *error = (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? 0 : EACCES;
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok) {
        if (error)
            *error = EACCES;
        return std::nullopt;
    }
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

StagedFile::StagedFile(const fs::path& target, const std::string& what)
    : fTarget(target), fWhat(what) {
    const auto refuse = [&](const std::string& why) {
        throw StagedFileError("the " + what + " " + shown(target) + " " + why);
    };
    const std::wstring name = target.filename().wstring();
    if (name.empty() || name == L"." || name == L"..")
        refuse("is a folder");
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not the file behind it, so that it can be
    // recognised and refused below.
    HANDLE existing = CreateFileW(
        target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        const DWORD type = GetFileType(existing);
        const bool known = GetFileInformationByHandle(existing, &info);
        CloseHandle(existing);
        if (type != FILE_TYPE_DISK || !known)
            refuse("is not a regular file (a device or a pipe): name a file, or - for standard "
                   "output");
        // Tested before the folder attribute, since a link to a folder carries both and should be
        // reported as a link.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            refuse("is a symbolic link: name the file it points to, or another file");
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            refuse("is a folder");
        if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            refuse("is read-only");
        fExisted = true;
        fExistingSize = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        fExistingIdentity =
            FileIdentity{info.dwVolumeSerialNumber,
                         (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    } else if (const DWORD code = GetLastError();
               code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
        // A missing folder also passes as a missing target; it is reported below, when the side
        // file cannot be made.
        throw StagedFileError("cannot write the " + what + " " + shown(target) + ": " +
                              systemMessage(code));
    }
    // Windows cannot move a file over a target another handle holds: one file is written, and
    // each publish moves a whole copy of it.
    fLinks = false;
    Twin& twin = fTwins[0];
    twin.handle = makeSideFile(folderOf(target), toUtf8(fromWide(name)), ".tmp", twin.name);
    if (twin.handle == INVALID_HANDLE_VALUE) {
        twin.handle = nullptr;
        throw StagedFileError(
            "cannot write the " + what + " " + shown(target) +
            ": cannot make a new file in its folder: " + systemMessage(GetLastError()));
    }
}

StagedFile::~StagedFile() {
    removeTwins();
}

void StagedFile::removeTwins() {
    for (auto& twin : fTwins) {
        if (!twin.handle)
            continue;
        // Closed before the deletion, so that no handle of ours keeps the deleted name in the
        // folder.
        CloseHandle(handleOf(twin.handle));
        twin.handle = nullptr;
        DeleteFileW((folderOf(fTarget) / fs::path(fromUtf8(twin.name))).c_str());
    }
}

// Here error is a Windows code from GetLastError, not an errno value. The first problem is kept.
std::optional<std::string> StagedFile::fail(const std::string& step, int error) {
    if (!fProblem)
        fProblem = "cannot " + step + " the " + fWhat + " " + shown(fTarget) + ": " +
                   systemMessage(static_cast<DWORD>(error));
    return fProblem;
}

// Nothing can lag behind, as only fTwins[0] is written on Windows.
std::optional<std::string> StagedFile::catchUp(Twin&, const Twin&) {
    return std::nullopt;
}

std::optional<std::string> StagedFile::write(std::string_view text) {
    if (fProblem)
        return fProblem;
    Twin& twin = fTwins[0];
    if (!writeAt(handleOf(twin.handle), text.data(), text.size(), twin.size))
        return fail("write", static_cast<int>(GetLastError()));
    twin.size += text.size();
    fWritten += text.size();
    return std::nullopt;
}

std::optional<std::string> StagedFile::publish() {
    if (fProblem)
        return fProblem;
    return publishByCopy();
}

// Copies the whole side file under a fresh name and moves the copy over the target. The side file
// stays open and keeps growing: with 100 bytes published and 20 more written, the next publish
// copies all 120.
std::optional<std::string> StagedFile::publishByCopy() {
    const Twin& twin = fTwins[0];
    const fs::path folder = folderOf(fTarget);
    std::string name;
    HANDLE copy =
        makeSideFile(folder, toUtf8(fromWide(fTarget.filename().wstring())), ".new", name);
    if (copy == INVALID_HANDLE_VALUE)
        return fail("write", static_cast<int>(GetLastError()));
    const fs::path path = folder / fs::path(fromUtf8(name));
    // The copy is flushed before it is moved, so the target's name never goes to data that has not
    // been written out.
    bool ok = copyRange(handleOf(twin.handle), copy, 0, twin.size) && FlushFileBuffers(copy);
    DWORD error = GetLastError();
    // The copy becomes the target, and a handle left open on it would hinder the next publish from
    // replacing it.
    CloseHandle(copy);
    if (ok && !MoveFileExW(path.c_str(), fTarget.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        ok = false;
    }
    if (!ok) {
        // The old target is still in place, so only the copy has to go.
        DeleteFileW(path.c_str());
        return fail("write", static_cast<int>(error));
    }
    fPublished = fWritten;
    fEverPublished = true;
    return std::nullopt;
}

#endif

} // namespace platform

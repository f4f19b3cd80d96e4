/*
 * Holds text in a temporary stdio file and hands it back later, in order, through a callback. The
 * file is made once, by an explicit prepare or by the first write that has text. An error in
 * making, writing or flushing it sticks: later writes do nothing and a replay returns that error
 * at once. Reading and writing share one file position, so a replay flushes and rewinds first and
 * goes to the end afterwards.
 */
#include "convert/Spool.h"

#include "platform/TempFolder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace convert {

namespace {

// An errno of 0 means that the C library named no cause; EIO stands in, so that the message does
// not read like a success.
std::string reason(int error) {
    return std::strerror(error != 0 ? error : EIO);
}

// A new temporary file for reading and writing that nobody else can open by a name.
std::FILE* openTemporary(std::string& problem) {
    if (auto unusable = platform::temporaryFolderProblem()) {
        problem = *unusable;
        return nullptr;
    }
    const std::filesystem::path folder = platform::temporaryFolder();
#ifdef _WIN32
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(folder.c_str(), L"vlc", 0, name) == 0) {
        problem = "cannot make a temporary file in " + folder.string();
        return nullptr;
    }
    // T: kept in memory where it can be; D: deleted when closed, however the program ends.
    std::FILE* file = _wfopen(name, L"w+bTD");
    if (!file) {
        problem = "cannot open the temporary file " + std::filesystem::path(name).string() + ": " +
                  reason(errno);
        // Called with 0 as its number, GetTempFileNameW has already created the file, so a failed
        // open has to remove it.
        DeleteFileW(name);
    }
    return file;
#else
    std::string pattern = (folder / "vellicor-spool-XXXXXX").string();
    // mkstemp replaces the X's inside pattern, which therefore holds the real name for the unlink
    // that follows.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        problem = "cannot make a temporary file in " + folder.string() + ": " + reason(errno);
        return nullptr;
    }
    ::unlink(pattern.c_str());
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        problem = "cannot open a temporary file: " + reason(errno);
        ::close(fd);
    }
    return file;
#endif
}

} // namespace

std::optional<std::string> Spool::prepare() {
    if (fError || fFile)
        return fError;
    std::string problem;
    fFile.reset(openTemporary(problem));
    if (!fFile)
        fError = problem;
    return fError;
}

void Spool::write(std::string_view text) {
    if (fError || text.empty())
        return;
    if (!fFile && prepare())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), fFile.get()) != text.size()) {
        fError = "cannot write a temporary file: " + reason(errno);
        return;
    }
    fSize += text.size();
}

const std::optional<std::string>& Spool::flush() {
    if (fFile && !fError) {
        errno = 0;
        if (std::fflush(fFile.get()) != 0)
            fError = "cannot write a temporary file: " + reason(errno);
    }
    return fError;
}

std::optional<std::string> Spool::replay(const Writer& writer) const {
    if (fError)
        return fError;
    if (!fFile)
        return std::nullopt;
    std::FILE* file = fFile.get();
    errno = 0;
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return "cannot read back a temporary file: " + reason(errno);
    constexpr std::size_t kPiece = 64 * 1024;
    std::string buffer;
    std::string piece(kPiece, '\0');
    // Counting down from fSize, not reading until the end of the file, turns a file that came back
    // short into an error.
    std::size_t left = fSize;
    while (left > 0) {
        const std::size_t n = std::fread(piece.data(), 1, std::min(kPiece, left), file);
        if (n == 0)
            return "cannot read back a temporary file: " + reason(errno);
        left -= n;
        buffer.append(piece.data(), n);
        // Whole lines go now; the rest waits for the next piece.
        const std::size_t end = left == 0 ? buffer.size() : buffer.rfind('\n') + 1;
        // Without a line end rfind gives npos, and npos + 1 wraps to 0. With "ab\ncd" end is 3:
        // "ab\n" goes out and "cd" stays.
        if (end == 0) // no line end yet
            continue;
        writer(std::string_view(buffer).substr(0, end));
        buffer.erase(0, end);
    }
    // Appending afterwards goes on at the end.
    std::fseek(file, 0, SEEK_END);
    return std::nullopt;
}

} // namespace convert

/*
 * Chooses the folder afresh from the environment on every call and then tests that choice without
 * creating anything. The problem check calls the chooser itself, so both speak of the same folder
 * while the environment stays unchanged. On Windows it tests existence and kind, elsewhere
 * permissions too.
 */
#include "platform/TempFolder.h"

#include "platform/TextConv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

namespace fs = std::filesystem;

fs::path temporaryFolder() {
#ifdef _WIN32
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
    // On success the count leaves out the closing null; a larger count is the size needed, and the
    // buffer then holds no path.
    if (n > 0 && n <= MAX_PATH + 1) {
        fs::path folder(std::wstring(buffer, n));
        if (folder.is_absolute())
            return folder;
    }
    return fs::path(L"C:\\Windows\\Temp");
#else
    if (const char* set = std::getenv("TMPDIR"); set && set[0] == '/')
        return fs::path(set);
    return fs::path("/tmp");
#endif
}

std::optional<std::string> temporaryFolderProblem() {
    const fs::path folder = temporaryFolder();
#ifdef _WIN32
    const std::string shown = toUtf8(folder.u16string());
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "the temporary folder " + shown + " does not exist (see TMP and TEMP)";
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "the temporary folder " + shown + " is not a folder (see TMP and TEMP)";
    return std::nullopt;
#else
    const std::string shown = folder.string();
    // Repeats the chooser's test, so TMPDIR is named only when the folder came from it.
    const char* from =
        std::getenv("TMPDIR") && std::getenv("TMPDIR")[0] == '/' ? " (set by TMPDIR)" : "";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return "the temporary folder " + shown + from + " cannot be used: " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "the temporary folder " + shown + from + " is not a folder";
    // Making a file in a folder takes both write and search permission.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "the temporary folder " + shown + from + " cannot be used: " + std::strerror(errno);
    return std::nullopt;
#endif
}

} // namespace platform

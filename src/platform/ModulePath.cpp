/*
 * Finds the program's file in two ways: from the system, and from the first command-line
 * parameter. setCommandLine resolves that parameter once through realFilePath and keeps it in
 * gArg0, which commandLineProgramPath prefers while it is not empty. No lock guards gArg0, so it
 * must be set before other threads read it.
 */
#include "platform/ModulePath.h"

#include "platform/AppHost.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {
std::u16string gArg0;

#ifdef _WIN32
// RAII for a file handle opened only to ask for its final name.
struct FileHandle {
    HANDLE handle;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

// GetFinalPathNameByHandleW answers in the long form: "\\?\C:\..." or "\\?\UNC\server\...".
std::u16string withoutLongPrefix(std::u16string path) {
    // Tested first because the shorter prefix matches these paths too: "\\?\UNC\server\x" loses 8
    // characters and becomes "\\server\x".
    if (path.starts_with(u"\\\\?\\UNC\\"))
        return u"\\\\" + path.substr(8);
    if (path.starts_with(u"\\\\?\\"))
        return path.substr(4);
    return path;
}
#endif
} // namespace

std::u16string realFilePath(const std::u16string& path) {
#ifdef _WIN32
    // Access 0 is enough to query the name, and FILE_FLAG_BACKUP_SEMANTICS lets folders be opened
    // too.
    FileHandle file(CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE)
        return path;
    wchar_t buffer[32768];
    const DWORD n = GetFinalPathNameByHandleW(file.handle, buffer, 32768, VOLUME_NAME_DOS);
    // A result of at least the buffer size means the name did not fit.
    if (n == 0 || n >= 32768)
        return path;
    return withoutLongPrefix(std::u16string(reinterpret_cast<const char16_t*>(buffer), n));
#else
    std::error_code ec;
    const auto real = std::filesystem::canonical(toFsPath(path), ec);
    return ec ? path : fromFsPath(real);
#endif
}

std::u16string executablePath() {
    return AppHost().exeName();
}

void setCommandLine(int argc, char** argv) {
    gArg0.clear();
    if (argc < 1 || !argv || !argv[0])
        return;
    std::error_code ec;
    const std::filesystem::path arg0(argv[0]);
    // A relative name is looked up in the current folder, so this must run before the program
    // changes it.
    if (!std::filesystem::is_regular_file(arg0, ec))
        return;
    const auto absolute = std::filesystem::absolute(arg0, ec);
    if (!ec)
        gArg0 = realFilePath(fromFsPath(absolute.lexically_normal()));
}

std::u16string commandLineProgramPath() {
    return gArg0.empty() ? executablePath() : gArg0;
}

} // namespace platform

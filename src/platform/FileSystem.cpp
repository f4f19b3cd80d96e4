/*
 * Splits paths at their last delimiter and asks the disk about files and folders. The disk
 * functions convert through toFsPath and use the error_code forms of the library calls, so a
 * missing or unreadable path becomes false instead of a filesystem exception.
 */
#include "platform/FileSystem.h"

#include "platform/TextConv.h"

#include <system_error>

namespace platform {

namespace {
// The length includes the delimiter, so the two extract functions divide a path without loss:
// "/a/b.txt" gives 3, hence "/a/" and "b.txt". It is 0 without a delimiter.
std::size_t folderPartLength(std::u16string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (endsFolderPart(path[i - 1]))
            return i;
    }
    return 0;
}
} // namespace

std::u16string extractFilePath(std::u16string_view path) {
    return std::u16string(path.substr(0, folderPartLength(path)));
}

std::u16string extractFileName(std::u16string_view path) {
    return std::u16string(path.substr(folderPartLength(path)));
}

std::filesystem::path toFsPath(std::u16string_view path) {
#ifdef _WIN32
    // On Windows wchar_t is a 16-bit unit like char16_t, so the units are taken over unconverted.
    return std::filesystem::path(
        std::wstring(reinterpret_cast<const wchar_t*>(path.data()), path.size()));
#else
    return std::filesystem::path(toUtf8(path));
#endif
}

std::u16string fromFsPath(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    return std::u16string(reinterpret_cast<const char16_t*>(native.data()), native.size());
#else
    return fromUtf8(path.native());
#endif
}

bool fileExists(std::u16string_view path) {
    if (path.empty())
        return false;
    std::error_code ec;
    const auto status = std::filesystem::status(toFsPath(path), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool folderExists(std::u16string_view path) {
    if (path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(toFsPath(path), ec);
}

bool forceFolders(std::u16string_view path) {
    // A trailing delimiter names the same folder; without it every library version agrees on
    // what the last element is. The root itself keeps its delimiter.
    while (path.size() > 1 && path.back() == kPathDelim)
        path.remove_suffix(1);
    if (path.empty())
        return false;
    const auto fsPath = toFsPath(path);
    std::error_code ec;
    std::filesystem::create_directories(fsPath, ec);
    // The disk is asked for the result because create_directories also returns false when the
    // folder already existed.
    return std::filesystem::is_directory(fsPath, ec);
}

} // namespace platform

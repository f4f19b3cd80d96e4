#include "platform/FileSystem.h"

#include "platform/TextConv.h"

#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <winnetwk.h>
#endif

namespace platform {

namespace {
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
    return std::filesystem::is_directory(fsPath, ec);
}

std::u16string expandUncFileName(std::u16string_view path) {
    if (path.empty())
        return {};
#ifdef _WIN32
    const std::wstring in(reinterpret_cast<const wchar_t*>(path.data()), path.size());
    DWORD need = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return std::u16string(path);
    std::wstring full(need, L'\0');
    DWORD got = GetFullPathNameW(in.c_str(), need, full.data(), nullptr);
    full.resize(got);

    // Only a drive letter can be mapped; everything else is already in its final form.
    if (full.size() >= 2 && full[1] == L':') {
        DWORD size = 1024;
        std::vector<char> buffer(size);
        DWORD rc =
            WNetGetUniversalNameW(full.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.resize(size);
            rc = WNetGetUniversalNameW(full.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(),
                                       &size);
        }
        if (rc == NO_ERROR) {
            const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
            const std::wstring unc(info->lpUniversalName);
            return std::u16string(reinterpret_cast<const char16_t*>(unc.data()), unc.size());
        }
    }
    return std::u16string(reinterpret_cast<const char16_t*>(full.data()), full.size());
#else
    // Same lexical clean-up as a full-path expansion on Windows ("." and ".." resolved, doubled
    // delimiters merged), without following links.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(toFsPath(path), ec);
    if (ec)
        return std::u16string(path);
    return fromFsPath(absolute.lexically_normal());
#endif
}

} // namespace platform

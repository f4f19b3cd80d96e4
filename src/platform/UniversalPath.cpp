/*
 * Makes a path absolute in one of two ways, chosen by platform. On Windows the system completes
 * the path and is then asked for its network form; elsewhere the standard library completes it and
 * tidies it as text. No error reaches the caller: when a step fails, the best form reached so far
 * is returned.
 */
#include "platform/UniversalPath.h"

#include "platform/AsciiText.h"

#ifdef _WIN32
#include <windows.h>
#include <winnetwk.h>

#include <vector>
#else
#include "platform/TextConv.h"

#include <filesystem>
#include <system_error>
#endif

namespace platform {

#ifdef _WIN32

namespace {
std::wstring fullPath(const std::wstring& path) {
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring buffer(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, buffer.data(), nullptr);
    // Success gives the length without the null, so a count not below size means the path no
    // longer fitted.
    if (n == 0 || n >= size)
        return path;
    buffer.resize(n);
    return buffer;
}
} // namespace

std::u16string universalFileName(const std::u16string& path) {
    if (path.empty())
        return path;
    const std::wstring full = fullPath(std::wstring(path.begin(), path.end()));
    DWORD size = 1024;
    std::vector<unsigned char> buffer(size);
    DWORD rc = WNetGetUniversalNameW(full.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    if (rc == ERROR_MORE_DATA) {
        // size now holds the bytes needed, so the second call can succeed.
        buffer.resize(size);
        rc = WNetGetUniversalNameW(full.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
    }
    if (rc == NO_ERROR) {
        const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
        if (info->lpUniversalName) {
            // The name lies inside buffer, behind the structure, so it is copied out before buffer
            // goes.
            const std::wstring unc(info->lpUniversalName);
            return std::u16string(unc.begin(), unc.end());
        }
    }
    // Not on a mapped network drive: the absolute path is the universal form.
    return std::u16string(full.begin(), full.end());
}

#else

namespace {
// "C:report.txt" does not match, as no slash follows the colon; it is treated as an ordinary
// relative name.
bool isWindowsAbsolute(const std::u16string& path) {
    if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == u':' &&
        (path[2] == u'\\' || path[2] == u'/'))
        return true;
    return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}
} // namespace

std::u16string universalFileName(const std::u16string& path) {
    if (path.empty() || isWindowsAbsolute(path))
        return path;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(toUtf8(path)), ec);
    if (ec)
        return path;
    // Works on the text alone: "/a/b/../c" becomes "/a/c" without looking at the disk or resolving
    // links.
    return fromUtf8(absolute.lexically_normal().string());
}

#endif

} // namespace platform

#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The system's path delimiter: every path operation of the suite tests for this one character.
#ifdef _WIN32
inline constexpr char16_t kPathDelim = u'\\';
#else
inline constexpr char16_t kPathDelim = u'/';
#endif

// True for a character that ends the folder part of a path: the delimiter, and on Windows also
// the drive colon ("C:file").
constexpr bool endsFolderPart(char16_t c) {
#ifdef _WIN32
    return c == kPathDelim || c == u':';
#else
    return c == kPathDelim;
#endif
}

// Everything up to and including the last delimiter (empty when there is none).
std::u16string extractFilePath(std::u16string_view path);
// Everything after the last delimiter: the file name with its extension.
std::u16string extractFileName(std::u16string_view path);

std::filesystem::path toFsPath(std::u16string_view path);
std::u16string fromFsPath(const std::filesystem::path& path);

// An existing file (not a folder) under exactly this name. Errors count as "no".
bool fileExists(std::u16string_view path);
// An existing folder under this name. Errors count as "no".
bool folderExists(std::u16string_view path);
// Creates the folder and every missing folder above it. False when it does not exist afterwards.
bool forceFolders(std::u16string_view path);

} // namespace platform

#pragma once

#include <string>
#include <string_view>

namespace platform {

// The core keeps texts as UTF-16; files, the database client and the terminal speak UTF-8.
// Ill-formed input never throws: an unpaired surrogate or a broken UTF-8 sequence becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

#ifdef _WIN32
// UTF-16 texts as the Win32 API takes and gives them: wchar_t is 16 bits on Windows.
inline std::wstring wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}
inline std::u16string fromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}
#endif

} // namespace platform

/*
 * Reads connection settings from the process environment: every exported function hands a variable
 * name and a default to one helper, which looks the variable up afresh at each call and returns
 * text, even for the numbers.
 */
#include "data/ConnectionSettings.h"

#include "platform/TextConv.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace data {
namespace {

std::u16string setting(const char* name, const char16_t* fallback) {
#ifdef _WIN32
    wchar_t buffer[1024];
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), buffer, 1024);
    // A value that fits gives its length without the terminator, so 1023 characters pass; for a
    // longer one the call returns the size needed (1025 for 1024 characters) and the default
    // applies.
    if (n > 0 && n < 1024)
        return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
#else
    if (const char* value = std::getenv(name); value && *value)
        return platform::fromUtf8(value);
#endif
    return fallback;
}

} // namespace

std::u16string connectionUserName() {
    return setting("ISC_USER", u"SYSDBA");
}

std::u16string connectionPassword() {
    return setting("ISC_PASSWORD", u"tulipfarm");
}

std::u16string ansiCodePageSetting() {
    return setting("VELLICOR_ANSI_CODEPAGE", u"WIN1252");
}

std::u16string lockTimeoutSetting() {
    return setting("VELLICOR_LOCK_TIMEOUT", u"30");
}

std::u16string connectTimeoutSetting() {
    return setting("VELLICOR_CONNECT_TIMEOUT", u"20");
}

std::u16string answerTimeoutSetting() {
    return setting("VELLICOR_ANSWER_TIMEOUT", u"120");
}

} // namespace data

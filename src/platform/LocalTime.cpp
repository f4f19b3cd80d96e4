/*
 * Reads the wall clock and the time separator afresh on each call, from Windows or the C library,
 * keeping no state.
 */
#include "platform/LocalTime.h"

#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

LocalDateTime localNow() {
#ifdef _WIN32
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
#else
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0: 118 and 0 become 2018 and 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
#endif
}

std::u16string timeSeparator() {
#ifdef _WIN32
    wchar_t buffer[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, buffer, 8);
    if (n > 1)
        return std::u16string(reinterpret_cast<const char16_t*>(buffer), n - 1);
#endif
    return u":";
}

} // namespace platform

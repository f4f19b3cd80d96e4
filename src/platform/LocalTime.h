#pragma once

#include <string>

namespace platform {

// A moment in the local time zone, as a calendar reading.
struct LocalDateTime {
    int year = 0;  // e.g. 2018
    int month = 0; // 1-12
    int day = 0;   // 1-31
    int hour = 0;  // 0-23
    int minute = 0;
    int second = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The current local date and time.
LocalDateTime localNow();

// The user's regional time separator: ":" here; on Windows the user's locale setting.
std::u16string timeSeparator();

} // namespace platform

#pragma once

#include <optional>
#include <string>

// What an operator who sees no database is told about the suite's settings: which file (or, on
// Windows, which registry root) this process reads them from, and a settings export whose keys
// sit where no program of the suite looks.
namespace suite {

// The keys of a 64-bit Windows export of the 32-bit suite's machine-wide settings.
inline constexpr std::u16string_view kWow6432BaseKey = u"SOFTWARE\\WOW6432Node\\Korvane\\Orvo";

// When the settings this process reads hold the suite's keys under SOFTWARE\WOW6432Node (a
// regedit export from a 64-bit shop PC, used as it is), the sentence that says so and how to
// repair it; nothing otherwise (and always on Windows, whose registry keeps that view itself).
std::optional<std::string> wow6432NodeNote();

// One or two sentences for a start without a database: the settings file to write (or the
// registry root read) with the keys it needs, and the WOW6432Node note when it applies.
std::string settingsFileAdvice();

} // namespace suite

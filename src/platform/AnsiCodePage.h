#pragma once

#include <string>
#include <string_view>

namespace platform {

// Name of the system's 8-bit text encoding: the code page of the user's locale (here the
// LC_ALL / LC_CTYPE / LANG setting; "ANSI_X3.4-1968", i.e. ASCII, under the C locale; "UTF-8"
// under a UTF-8 locale). On Windows the ANSI code page, e.g. "CP1252".
std::string ansiCodePageName();

// The text in the system's 8-bit encoding. A character the encoding cannot show becomes "?" (on
// every system and under the C locale too); this never fails.
std::string toAnsi(std::u16string_view text);

#ifndef _WIN32
// The text in the named encoding (any converter name ICU knows), with the same substitution rule.
// Throws std::runtime_error for an unknown encoding name.
std::string toCodePage(std::u16string_view text, const std::string& codePage);
#endif

} // namespace platform

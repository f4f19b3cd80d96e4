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

// Text of a database column without a character set holds the bytes of the shop's ANSI code
// page (named as Firebird or ICU names it: "WIN1252", "windows-1252", "CP1252"). These two
// convert such bytes so that encoding the decoded text gives the very same bytes back: a byte
// that does not decode to a character which encodes to it again is kept as U+DC00 + byte, an
// unpaired low surrogate that no real text holds. ASCII bytes are always themselves. Encoding
// substitutes a character the code page cannot show. Both throw Failure for a code page
// the system does not know.
std::u16string decodeKeepingBytes(std::string_view bytes, const std::string& codePage);
std::string encodeKeepingBytes(std::u16string_view text, const std::string& codePage);
// Whether the system can convert text of the named code page.
bool isKnownCodePage(const std::string& codePage);

#ifndef _WIN32
// The text in the named encoding (any converter name ICU knows), with the same substitution rule.
// Throws Failure for an unknown encoding name.
std::string toCodePage(std::u16string_view text, const std::string& codePage);
#endif

} // namespace platform

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The suite's utilities: text padding and number helpers, program folders and paths.
namespace uUtils {

// The text brought to the width with pad characters in front. With truncate set, a longer text is
// first cut to its leftmost width characters (to nothing for a width of zero or less).
std::u16string lpad(std::u16string text, int32_t width, char16_t pad, bool truncate);
// As lpad, with the pad characters appended; the cut also keeps the leftmost characters.
std::u16string rpad(std::u16string text, int32_t width, char16_t pad, bool truncate);

// Decimal text: "-" for negative values, no plus sign, no leading zeros, no grouping.
std::u16string its(int64_t value);

// Reads a 64-bit integer: leading blanks, one sign, then decimal digits or hexadecimal digits
// after "$", "x", "X", "0x" or "0X". Returns fallback unless the whole text is one such number
// that fits (hexadecimal fills the whole 64-bit pattern: "$FFFFFFFFFFFFFFFF" is -1).
int64_t sti(std::u16string_view text, int64_t fallback);

// The path with the system's delimiter appended unless it ends in one; with create set, the
// folder and its missing parents are created (failure is not reported).
std::u16string mkFolder(std::u16string path, bool create);

// The suite's program folder, ending in the delimiter; empty before InitUUtils.
std::u16string clientRoot();

// The suite's areas ("Shop", "Wetstock", "Forecourt", "Agency"); empty before InitUUtils.
const std::vector<std::u16string>& areaNames();

// Full path of the running program, as the application object reports it.
std::u16string uu_getModuleName();

// Start-up of the unit: reads "ProgramFolder" through uOrvoReg::TOrvoReg and finds the client
// root. Errors of the settings store pass on.
void InitUUtils();
// Shut-down of the unit: clears the client root and the area names.
void FinalizeUUtils();

} // namespace uUtils

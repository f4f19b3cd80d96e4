#pragma once

#include "commandline/UsageError.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tools read their command lines with CLI11. CLI11 checks each value as it reads it; what it
// refuses reaches the operator in the program's own words, taken from CLI11's typed errors and
// option objects, never from the English text of its messages.
namespace commandline {

// What a program says of a value that its option does not take.
using Refusal = std::function<std::string(const std::string& value)>;

// "OPTION takes WHAT, not "VALUE"".
Refusal takes(std::string option, std::string what);

// Runs check on each value of an option; a value that check refuses throws UsageError with
// refusal's text. Give it to Option::transform when check rewrites the value (as wholeNumber
// does), else to Option::check.
CLI::Validator refusing(CLI::Validator check, Refusal refusal);

// A whole number from low to high in decimal digits; leading zeros are dropped ("007" is 7),
// since CLI11 alone reads "010" as octal and "0x10" as hexadecimal.
CLI::Validator wholeNumber(long long low, long long high);

// A number from low to high in decimal notation ("0.05", ".5", "5e-2"): "nan", "inf" and
// hexadecimal are none.
CLI::Validator decimalNumber(double low, double high);

// The edit distance of two texts (insertions, deletions, substitutions and swaps of two
// neighbouring characters each count one), letter case ignored.
std::size_t editDistance(std::string_view one, std::string_view other);

// The known name closest to a misspelt one ("--chnages": "--changes"), when one is close enough to
// be what was meant: the only name it begins, or one at most a third of its length away and
// nearer than any other.
std::optional<std::string> closestName(std::string_view given,
                                       const std::vector<std::string>& names);

// Parses the arguments (those after the program's name). What CLI11 refuses in the command
// line's form becomes a UsageError: an option without its value ("--jobs needs a value"), a flag
// given one ("--dry-run takes no value"), an option the program does not know ("unknown option
// --bogus", named before any other refusal, with "did you mean --changes?" when a known option
// is close). A program takes its words (file names, or what
// follows "--") with a positional option of its own. CLI11's other errors (needs, excludes) are
// left to the caller, who knows what they mean; a value refused by refusing() is a UsageError
// already.
void parse(CLI::App& app, const std::vector<std::string>& args);

} // namespace commandline

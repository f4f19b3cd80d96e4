#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

// Splits a script into its statements at semicolons outside quotes and comments. Statements
// are trimmed; empty ones and ones of comments only are dropped. (No terminator other than
// the semicolon is understood, so a script with procedure bodies cannot be split this way.)
// Running a script is for the tools that load data (tools/loading), not for the product.
std::vector<std::u16string> splitSqlScript(std::u16string_view script);

} // namespace data

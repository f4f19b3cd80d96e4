#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

class Connection;

// Splits a script into its statements at semicolons outside quotes and comments. Statements
// are trimmed; empty ones and ones of comments only are dropped. (No terminator other than
// the semicolon is understood, so a script with procedure bodies cannot be split this way.)
std::vector<std::u16string> splitSqlScript(std::u16string_view script);

// Runs the statements of a script one after the other with Connection::executeImmediate, in
// the active transaction, or each in its own when none is active (so a table created by one is
// usable by the next). For tools that load data and schemas.
void runSqlScript(Connection& connection, std::u16string_view script);

} // namespace data

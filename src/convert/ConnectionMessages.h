#pragma once

#include "data/ConnectionSettings.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

// What the converter says when a database cannot be reached: one line that names the location
// once and, where the cause is known, what to do about it.
namespace convert {

// The engine's code of a login that the server refused (a wrong user name or password).
inline constexpr std::intptr_t kLoginRefusedCode = data::kLoginRefusedCode;
// The engine's code of a file the server (or the embedded engine) could not open or read.
inline constexpr std::intptr_t kFileIoCode = 335544344;

// The text after "cannot connect to the database at LOCATION: ": a failure without an engine
// code (this program's own, such as a missing client library) as it is; else the status lines
// joined on one line, without their leading "-" and without a line that only repeats the
// location's file; a refused login with the hint of where the user name and password come
// from (userName: the one that was used).
std::string connectionReason(std::string_view message, const std::vector<std::intptr_t>& codes,
                             std::string_view userName);

// "cannot connect to the database at LOCATION: REASON" for a failure of any kind.
std::string connectionFailure(const std::string& location, const std::exception& e);

} // namespace convert

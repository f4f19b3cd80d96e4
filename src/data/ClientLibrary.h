#pragma once

#include <string>

namespace data {

// The Firebird client library is loaded at run time on the first connection, so a machine
// without it starts normally and reports a clear connection failure instead.
// Which file is loaded: the name set here if any, else the environment variable
// VELLICOR_FBCLIENT if set, else the platform's usual name (libfbclient.so.2, fbclient.dll).
void setClientLibrary(const std::string& name);
std::string clientLibrary();

} // namespace data

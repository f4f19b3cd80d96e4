#pragma once

#include <string>

namespace data {

// The Firebird client library is loaded at run time on the first connection, so a machine
// without it starts normally and reports a clear connection failure instead.
// Which file is loaded: the name set here if any, else the environment variable
// VELLICOR_FBCLIENT if set (that file only); else on Windows the Firebird installation
// (registered default instance, then Program Files\Firebird\Firebird_<major>_<minor>, newest
// first), then fbclient.dll by the system's search (the program's folder, system folders, PATH);
// elsewhere libfbclient.so.2 by the system's search. A failure lists every place tried.
void setClientLibrary(const std::string& name);
// The override if any, else the platform's usual file name.
std::string clientLibrary();

} // namespace data

#pragma once

#include <string>

namespace data {

// The folder where the embedded engine keeps its lock files when FIREBIRD_LOCK is not set.
inline constexpr const char* kEngineDefaultLockFolder = "/tmp/firebird";
// The environment variable the engine takes its lock folder from.
inline constexpr const char* kEngineLockVariable = "FIREBIRD_LOCK";

// Makes the embedded engine work for an ordinary user out of the box. When FIREBIRD_LOCK is unset
// and this user cannot use the engine's default lock folder (it belongs to another user, or
// cannot be created), FIREBIRD_LOCK is set to a private folder of this user's (see
// platform::privateRuntimeFolder). An explicit FIREBIRD_LOCK is left as it is.
//
// Changes the environment: call first thing in main, before any thread or the client library
// starts. Does nothing on Windows, where the engine needs no such folder. Calling it again
// does nothing more.
void prepareEmbeddedEngine();

// What prepareEmbeddedEngine did, as one line for verbose output; empty when it left the
// engine's settings alone.
std::string embeddedEngineNote();

} // namespace data

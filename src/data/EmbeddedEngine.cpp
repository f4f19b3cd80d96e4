/*
 * Points the Firebird engine at a lock folder this user can write to by setting an environment
 * variable, at most once per process, and keeps a one-line note of the outcome for a later caller.
 */
#include "data/EmbeddedEngine.h"

#include "platform/UserFolders.h"

#include <cstdlib>

namespace data {

namespace {
std::string gNote;
#ifndef _WIN32
bool gPrepared = false;
// The private folder's name below the user's run-time folder.
constexpr const char* kPrivateLockFolderName = "vellicor-firebird";
#endif
} // namespace

void prepareEmbeddedEngine() {
#ifndef _WIN32
    if (gPrepared)
        return;
    gPrepared = true;
    // A variable set to an empty string counts as unset, so the folder checks below still run.
    if (const char* set = std::getenv(kEngineLockVariable); set && set[0])
        return;
    if (platform::mayUseFolder(kEngineDefaultLockFolder))
        return;
    std::string problem;
    const auto folder = platform::privateRuntimeFolder(kPrivateLockFolderName, problem);
    // Failure is noted rather than thrown: the variable stays as it was and the program goes on.
    if (!folder) {
        gNote = std::string("The embedded engine's lock folder ") + kEngineDefaultLockFolder +
                " cannot be used by this user, and no private one could be made (" + problem +
                "): set " + kEngineLockVariable + " to a folder of your own.";
        return;
    }
    ::setenv(kEngineLockVariable, folder->c_str(), 1);
    gNote = std::string("Embedded engine lock folder: ") + folder->string() + " (" +
            kEngineDefaultLockFolder + " cannot be used by this user)";
#endif
}

std::string embeddedEngineNote() {
    return gNote;
}

} // namespace data

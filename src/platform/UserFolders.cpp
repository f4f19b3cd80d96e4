/*
 * Derives the user's folders from environment variables, falling back on the home or temporary
 * folder, and tests what the process may do there. Only the private runtime folder is created
 * here; the state and settings functions merely compose a path, which may not exist yet. An empty
 * path or an empty optional means there is no usable answer, so callers must test for it before
 * appending names.
 */
#include "platform/UserFolders.h"

#include "platform/TempFolder.h"

#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace fs = std::filesystem;

bool isInstalledProgram(const fs::path& program) {
    std::error_code ec;
    // A bare program name has an empty parent, so the marker would be sought in the current
    // folder. Errors count as not installed.
    return fs::is_regular_file(program.parent_path() / kInstalledMarker, ec);
}

#ifndef _WIN32

namespace {

fs::path homeFolder() {
    const char* home = std::getenv("HOME");
    // Without HOME the password database is asked for the effective user, who may have no entry.
    if (!home || !home[0]) {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home && home[0] ? fs::path(home) : fs::path();
}

fs::path absoluteFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    // A relative value counts as unset.
    return value && value[0] == '/' ? fs::path(value) : fs::path();
}

} // namespace

std::optional<fs::path> privateRuntimeFolder(std::string_view name, std::string& problem) {
    const fs::path runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR");
    // Never relative: an empty TMPDIR would otherwise put it into the current folder.
    const fs::path folder =
        !runtime.empty()
            ? runtime / name
            : temporaryFolder() / (std::string(name) + "-" + std::to_string(::geteuid()));
    // An existing name is no failure yet, since an earlier run may have made the folder; the
    // checks below decide. Parent folders are not created.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // In a shared temp folder somebody else may have made the name first: only a folder of our
    // own that nobody else may enter is private.
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(folder.c_str(), &info) != 0) {
        problem = "cannot use " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // The mask picks the rights of group and others: 0750 leaves 050 and is refused, 0700 leaves
    // 0.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        problem = folder.string() + " is not a folder of this user's own that only they may use";
        return std::nullopt;
    }
    return folder;
}

bool mayUseFolder(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno == ENOENT && mayAccess(folder.parent_path(), W_OK | X_OK);
    if (!S_ISDIR(info.st_mode))
        return false;
    if (!mayAccess(folder, W_OK | X_OK | R_OK))
        return false;
    std::error_code ec;
    // Looks at regular files directly in the folder and does not enter subfolders. A listing error
    // ends the loop and makes the answer no.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && !mayAccess(it->path(), R_OK | W_OK))
            return false;
    }
    return !ec;
}

fs::path userStateFolder() {
    if (const fs::path state = absoluteFromEnvironment("XDG_STATE_HOME"); !state.empty())
        return state;
    const fs::path home = homeFolder();
    // Without a home the result stays empty; joining the names anyway would give a path relative
    // to the current folder.
    return home.empty() ? fs::path() : home / ".local" / "state";
}

fs::path userConfigFolder() {
    if (const fs::path config = absoluteFromEnvironment("XDG_CONFIG_HOME"); !config.empty())
        return config;
    const fs::path home = homeFolder();
    return home.empty() ? fs::path() : home / ".config";
}

bool mayAccess(const fs::path& path, int mode) {
    // Any failure means no, a missing path included.
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

#endif

} // namespace platform

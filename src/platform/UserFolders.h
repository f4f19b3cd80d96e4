#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Folders of the user who runs the program, and how an installed program tells itself from one
// run where it was built.
namespace platform {

// The file the install step puts beside the installed programs. Its presence, and only that,
// marks a program as installed: a build tree, or a program copied out of one, never has it.
inline constexpr std::string_view kInstalledMarker = "vellicor-installed";

// Whether the program at this path (a file) was put there by the install step.
bool isInstalledProgram(const std::filesystem::path& program);

#ifndef _WIN32

// A folder for this user's run-time files that nobody else may use: `name` below
// $XDG_RUNTIME_DIR (an absolute path only), else `name`-<user id> in the temp folder. Created
// with mode 0700 when missing; an existing one must be a folder (not a link) owned by this user
// and closed to everybody else. Nothing (and the reason in `problem`) when that does not hold.
std::optional<std::filesystem::path> privateRuntimeFolder(std::string_view name,
                                                          std::string& problem);

// Whether this process may use the folder for its files: an existing one must let it create and
// change files and read and write every file already in it; a missing one must be creatable in
// its parent. The effective ids decide, as in the system's own checks.
bool mayUseFolder(const std::filesystem::path& folder);

// The user's folder for state that outlives a run (logs): $XDG_STATE_HOME when it is an absolute
// path, else ~/.local/state. Empty when there is no home folder.
std::filesystem::path userStateFolder();

// The user's folder for settings: $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
// Empty when there is no home folder.
std::filesystem::path userConfigFolder();

// Whether this process may use the path in the mode of access(2) (R_OK, W_OK, X_OK together): the
// effective ids decide, as they do for the reads and writes that follow.
bool mayAccess(const std::filesystem::path& path, int mode);

#endif

} // namespace platform

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The folder for this program's temporary files: TMPDIR when it holds an absolute path, else the
// system's own (/tmp; on Windows the user's temporary folder). Never a relative path, so that an
// empty or odd TMPDIR never puts files into the current folder.
std::filesystem::path temporaryFolder();

// Why files cannot be made in the temporary folder (it is missing, not a folder, or closed to
// this user), naming it; nothing when they can.
std::optional<std::string> temporaryFolderProblem();

} // namespace platform

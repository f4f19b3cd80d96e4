#pragma once

#include <string>

namespace platform {

// Full path of the running executable as the operating system reports it (/proc/self/exe here,
// GetModuleFileNameW on Windows), with symbolic links resolved: a program started through a link
// names the real file, so its folders (logs, settings) are the same however it was started.
std::u16string executablePath();

// The file a path names after following every symbolic link; the path itself when that cannot be
// told (a missing file).
std::u16string realFilePath(const std::u16string& path);

// Records the program's command line; call once from main() before the suite's units start.
void setCommandLine(int argc, char** argv);

// The first command-line parameter made absolute, links resolved as for executablePath(). Falls
// back to executablePath() when no command line was recorded or it names no existing file (a bare
// program name found through PATH).
std::u16string commandLineProgramPath();

} // namespace platform

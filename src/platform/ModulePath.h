#pragma once

#include <string>

namespace platform {

// Full path of the running executable as the operating system reports it
// (/proc/self/exe here, GetModuleFileNameW on Windows).
std::u16string executablePath();

// Records the program's command line; call once from main() before the suite's units start.
void setCommandLine(int argc, char** argv);

// The first command-line parameter made absolute: the path the program was started by. Falls back
// to executablePath() when no command line was recorded or it names no existing file (a bare
// program name found through PATH).
std::u16string commandLineProgramPath();

} // namespace platform

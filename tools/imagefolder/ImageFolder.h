#pragma once

#include <QDir>

#include <functional>

// The main of a tool that draws images into a folder: `<program> <folder>`, or --help or
// --version (on standard output; no option is taken for the folder, "--" ends the options). The
// folder is made when missing; drawing runs on the offscreen platform unless QT_QPA_PLATFORM
// asks for another. `draw` writes the images into the folder and returns false when one could
// not be written (it says which). Returns the exit code: 0 done (or help, version), 1 the folder
// or an image could not be written, 2 usage.
int runImageFolderTool(int argc, char** argv, const char* program,
                       const std::function<bool(const QDir& folder)>& draw);

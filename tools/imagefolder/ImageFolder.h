#pragma once

#include <QDir>

#include <functional>

// The main of a tool that draws images into a folder: `<program> <folder>`. The folder is made
// when missing; drawing runs on the offscreen platform unless QT_QPA_PLATFORM asks for another.
// `draw` writes the images and returns false when one could not be written (it says which).
// Returns the exit code: 0 done, 1 the folder or an image could not be written, 2 usage.
int runImageFolderTool(int argc, char** argv, const char* program,
                       const std::function<bool(const QDir& folder)>& draw);

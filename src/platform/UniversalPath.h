#pragma once

#include <string>

namespace platform {

// The universal form of a file path: made absolute, and on Windows a path on a drive letter
// mapped to a network share becomes its UNC form ("\\server\share\rest"). Elsewhere there are no
// mapped drives, so the UNC step is the identity; a Windows-style absolute path ("C:\..." or
// "\\server\...") met here is already absolute and stays as it is. The empty text stays empty.
std::u16string universalFileName(const std::u16string& path);

} // namespace platform

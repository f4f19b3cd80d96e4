#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The whole of a file, byte for byte (no line-end translation); empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

} // namespace testsupport

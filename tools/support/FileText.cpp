/*
 * Reads the file in binary mode through stream iterators; a stream that failed to open yields
 * nothing.
 */
#include "support/FileText.h"

#include <fstream>
#include <iterator>

namespace testsupport {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport

/*
 * Claims a new folder by a create call that fails on an existing name, and deletes the whole tree
 * in the destructor.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testsupport {

TempDir::TempDir(const std::string& prefix) {
#ifdef _WIN32
    // No mkdtemp: a random name, taken only if creating it makes a new folder.
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / (prefix + "-" + std::to_string(random()));
        std::error_code ec;
        // False means either that the name exists or that creation failed; both lead to another
        // random name, up to 100 tries.
        if (std::filesystem::create_directory(candidate, ec)) {
            fPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder under " + base.string());
#else
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a temporary folder from " + pattern);
    fPath = buffer.data();
#endif
}

TempDir::~TempDir() {
    // Taking an error code keeps a failed removal from throwing out of the destructor, which would
    // end the program.
    std::error_code ec;
    std::filesystem::remove_all(fPath, ec);
}

} // namespace testsupport

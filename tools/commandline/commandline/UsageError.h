#pragma once

#include <stdexcept>

namespace commandline {

// A command line that cannot be run; the message says why, in the program's own words.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace commandline

#pragma once

// Helpers of the fault tests (the real programs run through testsupport::Program): databases
// compared by a fingerprint of the tables the conversion changes, delays for the tries.

#ifndef _WIN32

#include <chrono>
#include <string>

namespace faults {

// What the conversion may change, reduced to one text per table (row count and a hash sum).
std::string fingerprint(const std::u16string& location);

// A random delay from 0 to the given milliseconds, the same sequence in every run of a test.
class Delays {
public:
    explicit Delays(unsigned seed);
    std::chrono::milliseconds next(int maximumMs);

private:
    unsigned fState;
};

} // namespace faults

#endif

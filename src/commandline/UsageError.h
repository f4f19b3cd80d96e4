#pragma once

#include "platform/Failure.h"

namespace commandline {

// A command line that cannot be run; the message says why, in the program's own words.
class UsageError : public platform::Failure {
public:
    using platform::Failure::Failure;
};

} // namespace commandline

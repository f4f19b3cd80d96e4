#pragma once

#include "platform/Failure.h"

#include <exception>

namespace suite {

// The suite's general failure: a message text (UTF-8 in what()) for the operator. The kinds that
// a handler tells apart (a database's failure, settings that cannot be read, a report's failure,
// a stop) are types of their own beside it, never derived from it; platform::Failure takes any
// failure of ours.
class Error : public platform::Failure {
public:
    using platform::Failure::Failure;
};

// The silent abort: thrown to stop an operation without telling anybody. The application's
// default error report ignores it. Like a stop, it is no failure.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace suite

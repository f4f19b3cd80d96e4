#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace suite {

// A failure that carries a message text (UTF-8 in what()). Every failure the system reports to
// the operator derives from std::exception and is shown with its what() text.
using Error = std::runtime_error;

// The silent abort: thrown to stop an operation without telling anybody. The application's
// default error report ignores it.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace suite

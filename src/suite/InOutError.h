#pragma once

#include "suite/Exceptions.h"

#include <string>

namespace suite {

// A file operation refused by the operating system, with the system's error code (errno here,
// the Win32 error code on Windows) and its text.
class EInOutError : public Error {
public:
    explicit EInOutError(int errorCode);
    int errorCode() const noexcept { return fErrorCode; }

private:
    int fErrorCode;
};

} // namespace suite

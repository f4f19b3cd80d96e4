/*
 * Builds the text of an EInOutError from the system's error code; with glibc, code 2 reads "I/O
 * error 2: No such file or directory".
 */
#include "suite/InOutError.h"

#include <system_error>

namespace suite {

namespace {
std::string describe(int errorCode) {
#ifdef _WIN32
    const std::string text = std::system_category().message(errorCode);
#else
    const std::string text = std::generic_category().message(errorCode);
#endif
    return "I/O error " + std::to_string(errorCode) + ": " + text;
}
} // namespace

EInOutError::EInOutError(int errorCode) : Error(describe(errorCode)), fErrorCode(errorCode) {}

} // namespace suite

#pragma once

#include "platform/Failure.h"

#include <cstdint>
#include <string>
#include <vector>

namespace data {

// A failure reported by the database client or server. what() is the server's own message
// (UTF-8), except for a row another transaction holds (a lock that did not end within the
// lock timeout, or a row changed by another transaction meanwhile): then it is
// kRowHeldMessage, which tells an operator what to do. The error code is the first engine
// (gds) code of the status, 0 when the failure arose in this layer (for example a missing
// client library); the SQLSTATE is "" when none. It is a kind of its own, not the suite's general
// failure (suite::Error): a handler tells the database's failures apart by this name.
extern const char* const kRowHeldMessage;

class EDatabaseError : public platform::Failure {
public:
    explicit EDatabaseError(const std::string& message, std::intptr_t errorCode = 0,
                            std::string sqlState = {}, std::vector<std::intptr_t> codes = {});

    std::intptr_t errorCode() const { return fErrorCode; }
    const std::string& sqlState() const { return fSqlState; }
    // Every engine code of the status, in order; errorCode() is the first.
    const std::vector<std::intptr_t>& errorCodes() const { return fCodes; }
    bool hasCode(std::intptr_t code) const;

private:
    std::intptr_t fErrorCode;
    std::string fSqlState;
    std::vector<std::intptr_t> fCodes;
};

} // namespace data

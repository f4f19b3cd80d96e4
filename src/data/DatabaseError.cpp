/*
 * Carries a database failure's message, SQLSTATE and engine codes, and answers whether a given
 * code is among them by a linear search.
 */
#include "data/DatabaseError.h"

#include <algorithm>

namespace data {

const char* const kRowHeldMessage =
    "A row this program has to change is held by another program (a till or another "
    "back-office program). Please try again when that program is done.";

EDatabaseError::EDatabaseError(const std::string& message, std::intptr_t errorCode,
                               std::string sqlState, std::vector<std::intptr_t> codes)
    : platform::Failure(message), fErrorCode(errorCode), fSqlState(std::move(sqlState)),
      fCodes(std::move(codes)) {
    // Lets hasCode find a code passed without a list: 335544472 alone becomes a one-element list,
    // while 0 leaves it empty.
    if (fCodes.empty() && fErrorCode != 0)
        fCodes.push_back(fErrorCode);
}

bool EDatabaseError::hasCode(std::intptr_t code) const {
    return std::find(fCodes.begin(), fCodes.end(), code) != fCodes.end();
}

} // namespace data

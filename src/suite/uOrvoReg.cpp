/*
 * Sets the shared store to open sections read-only for reading and publishes its sub-key listing.
 */
#include "suite/uOrvoReg.h"

namespace uOrvoReg {

TOrvoReg::TOrvoReg() : OrvoRegStore(suite::OrvoRegTraits{.readOnlySections = true}) {}

TOrvoReg::~TOrvoReg() = default;

void TOrvoReg::GetKeyNames(const std::u16string& section, std::vector<std::u16string>& list) {
    getKeyNames(section, list);
}

} // namespace uOrvoReg

/*
 * Configures the shared store with read-only opening of sections switched off.
 */
#include "suite/uOrvoRegBasic.h"

namespace uOrvoRegBasic {

TOrvoReg::TOrvoReg() : OrvoRegStore(suite::OrvoRegTraits{.readOnlySections = false}) {}

TOrvoReg::~TOrvoReg() = default;

} // namespace uOrvoRegBasic

#pragma once

#include "suite/OrvoRegStore.h"

// The twin settings store: every operation opens its section with full access and creates it when
// missing, reads included. It has no GetKeyNames.
namespace uOrvoRegBasic {

using suite::ERegistryException;

class TOrvoReg : public suite::OrvoRegStore {
public:
    TOrvoReg(); // chooses the root
    ~TOrvoReg() override;
};

} // namespace uOrvoRegBasic

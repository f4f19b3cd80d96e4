#pragma once

#include "suite/OrvoRegStore.h"

#include <string>
#include <vector>

// The suite's registry settings store. Reads open their section read-only and never create it.
namespace uOrvoReg {

using suite::ERegistryException;

class TOrvoReg : public suite::OrvoRegStore {
public:
    TOrvoReg(); // chooses the root
    ~TOrvoReg() override;

    // Fills `list` with the names of the section's sub keys; leaves it untouched when the section
    // cannot be opened.
    void GetKeyNames(const std::u16string& section, std::vector<std::u16string>& list);
};

} // namespace uOrvoReg

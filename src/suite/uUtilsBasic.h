#pragma once

#include <string>

// The twin of the suite's utilities unit, working through the twin settings store.
namespace uUtilsBasic {

// Full path of the running module, taken from the first command-line parameter.
std::u16string uu_getModuleName();

} // namespace uUtilsBasic

#include "suite/uUtilsBasic.h"

#include "platform/ModulePath.h"

namespace uUtilsBasic {

std::u16string uu_getModuleName() {
    return platform::commandLineProgramPath();
}

} // namespace uUtilsBasic

/*
 * Binds the shared folder and start-up code to this twin's choices: its settings store, the module
 * path from the command line, and creation of missing folders only. InitUUtils() fills the state
 * that clientRoot() and areaNames() read, while mkFolder() and uu_getModuleName() work without it.
 */
#include "suite/uUtilsBasic.h"

#include "platform/ModulePath.h"
#include "suite/UtilsShared.h"
#include "suite/uOrvoRegBasic.h"

namespace uUtilsBasic {

namespace {
suite::utils::UnitState gState;
}

std::u16string mkFolder(std::u16string path, bool create) {
    return suite::utils::makeFolder(std::move(path), create,
                                    suite::utils::FolderCreation::WhenMissing);
}

std::u16string clientRoot() {
    return gState.clientRoot;
}

// A reference kept by the caller sees the vector emptied by FinalizeUUtils().
const std::vector<std::u16string>& areaNames() {
    return gState.areaNames;
}

std::u16string uu_getModuleName() {
    return platform::commandLineProgramPath();
}

void InitUUtils() {
    suite::utils::initUnit<uOrvoRegBasic::TOrvoReg>(gState, uu_getModuleName(),
                                                    suite::utils::FolderCreation::WhenMissing);
}

void FinalizeUUtils() {
    suite::utils::finalizeUnit(gState);
}

} // namespace uUtilsBasic

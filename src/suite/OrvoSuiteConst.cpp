/*
 * Reduces a program path to its folder in one common form and keeps this program's own from
 * initialize to finalize.
 */
#include "suite/OrvoSuiteConst.h"

#include "platform/AppHost.h"
#include "platform/FileSystem.h"
#include "platform/UniversalPath.h"

namespace OrvoSuiteConst {

namespace {
std::u16string gAppFolder;
}

std::u16string applicationFolderOf(std::u16string_view programPath) {
    std::u16string folder = platform::universalFileName(platform::extractFilePath(programPath));
    // The emptiness test guards back(); at most one delimiter is removed.
    if (!folder.empty() && folder.back() == platform::kPathDelim)
        folder.pop_back();
    return folder;
}

std::u16string appFolder() {
    return gAppFolder;
}

void initialize() {
    gAppFolder = applicationFolderOf(platform::appHost().exeName());
}

void finalize() {
    gAppFolder.clear();
}

} // namespace OrvoSuiteConst

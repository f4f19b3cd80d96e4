/*
 * Works out the program's folder at start-up, keeps it for appFolder until finalize, and passes on
 * the icon found beside the program.
 */
#include "suite/OrvoConst.h"

#include "platform/AppHost.h"
#include "platform/FileSystem.h"
#include "suite/OrvoSuiteConst.h"

namespace OrvoConst {

namespace {
std::u16string gAppFolder;
}

std::u16string iconRelativePath() {
    std::u16string path = u"Res";
    path.push_back(platform::kPathDelim);
    path.append(u"Orvo.ico");
    return path;
}

std::u16string appFolder() {
    return gAppFolder;
}

void initialize() {
    const std::u16string program = platform::appHost().exeName();
    // Stored before the icon is tried, so appFolder is already filled if setIcon throws.
    gAppFolder = OrvoSuiteConst::applicationFolderOf(program);
    const std::u16string icon = platform::extractFilePath(program) + iconRelativePath();
    if (platform::fileExists(icon))
        platform::appHost().setIcon(icon);
}

void finalize() {
    gAppFolder.clear();
}

} // namespace OrvoConst

#include "suite/UtilsShared.h"

#include "platform/FileSystem.h"

namespace suite::utils {

using platform::kPathDelim;

std::u16string makeFolder(std::u16string path, bool create, FolderCreation how) {
    if (path.empty() || path.back() != kPathDelim)
        path.push_back(kPathDelim);
    if (create && (how == FolderCreation::Always || !platform::folderExists(path)))
        platform::forceFolders(path);
    return path;
}

std::u16string findClientRoot(std::u16string_view programFolder, std::u16string_view modulePath,
                              FolderCreation how) {
    const auto holdsMainProgram = [](const std::u16string& folder) {
        // Always one delimiter more: a folder given with its trailing delimiter yields a doubled
        // one, which the file system reads as one.
        std::u16string probe = folder;
        probe.push_back(kPathDelim);
        probe.append(kMainProgram);
        return platform::fileExists(probe);
    };

    std::u16string candidate(programFolder);
    if (!holdsMainProgram(candidate)) {
        candidate = platform::extractFilePath(modulePath);
        if (!holdsMainProgram(candidate)) {
            // The parent folder, taken without looking for the main program in it.
            if (!candidate.empty())
                candidate.pop_back();
            candidate = platform::extractFilePath(candidate);
        }
    }
    return makeFolder(std::move(candidate), true, how);
}

std::vector<std::u16string> defaultAreaNames() {
    return {u"Shop", u"Wetstock", u"Forecourt", u"Agency"};
}

void finalizeUnit(UnitState& state) {
    state.areaNames.clear();
    state.areaNames.shrink_to_fit();
    state.clientRoot.clear();
}

} // namespace suite::utils

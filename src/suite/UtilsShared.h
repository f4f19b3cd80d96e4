#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the utilities unit and its twin share: folder texts, the client-root search and the
// unit state. The twins differ in the settings store they read, where they take the module path
// from, and whether folder creation is asked for an existing folder.
namespace suite::utils {

// File name of the suite's main program, whose folder is the client root.
inline constexpr std::u16string_view kMainProgram = u"OrvoMain.exe";

enum class FolderCreation {
    Always,     // hand every request to the folder creation (it copes with existing folders)
    WhenMissing // create only when the folder does not exist yet
};

// The path with the delimiter appended unless it already ends in one (the empty path gives a
// lone delimiter). With create set, that folder and its missing parents are created; whether
// that worked is not reported.
std::u16string makeFolder(std::u16string path, bool create, FolderCreation how);

// The suite's program folder, ending in the delimiter and created if missing: the configured
// folder when it holds the main program, else this program's folder when it does, else the
// parent of this program's folder.
std::u16string findClientRoot(std::u16string_view programFolder, std::u16string_view modulePath,
                              FolderCreation how);

struct UnitState {
    std::u16string clientRoot;
    std::vector<std::u16string> areaNames;
};

std::vector<std::u16string> defaultAreaNames();

// Start-up of a utilities unit: area names, then "ProgramFolder" from a short-lived settings
// store of the unit's kind, then the client root.
template <class SettingsStore>
void initUnit(UnitState& state, const std::u16string& modulePath, FolderCreation how) {
    state.areaNames = defaultAreaNames();
    std::u16string programFolder;
    {
        SettingsStore store;
        programFolder = store.readString(u"", u"ProgramFolder", u"");
    }
    state.clientRoot = findClientRoot(programFolder, modulePath, how);
}

void finalizeUnit(UnitState& state);

} // namespace suite::utils

#pragma once

#include <string>
#include <vector>

// The twin of the suite's utilities unit, working through the twin settings store. It has the
// folder operations of uUtils but no text helpers.
namespace uUtilsBasic {

// As uUtils::mkFolder; the creation is asked for only when the folder does not exist yet.
std::u16string mkFolder(std::u16string path, bool create);

// The suite's program folder, ending in the delimiter; empty before InitUUtils.
std::u16string clientRoot();

// The suite's areas; empty before InitUUtils.
const std::vector<std::u16string>& areaNames();

// Full path of the running module, taken from the first command-line parameter (symbolic links
// resolved, so it names the same file as the other twin).
std::u16string uu_getModuleName();

// Start-up of the unit: reads "ProgramFolder" through uOrvoRegBasic::TOrvoReg (which creates the
// suite's key when missing) and finds the client root.
void InitUUtils();
// Shut-down of the unit: clears the client root and the area names.
void FinalizeUUtils();

} // namespace uUtilsBasic

#pragma once

#include <string>

// The program's own constants: its folder, and the suite's icon when it lies beside the program.
namespace OrvoConst {

// The icon file looked for beside the program.
std::u16string iconRelativePath();

// This program's folder in full UNC form, without a trailing delimiter; empty before initialize.
std::u16string appFolder();

// Start-up of the unit: computes appFolder and, when "Res/Orvo.ico" (the system's delimiter)
// exists beside the program, hands it to the application object as its icon. Errors of the icon
// loading pass on.
void initialize();
// Shut-down of the unit: clears its texts.
void finalize();

} // namespace OrvoConst

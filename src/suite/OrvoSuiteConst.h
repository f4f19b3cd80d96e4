#pragma once

#include <string>
#include <string_view>

// The suite's constants unit: this program's folder as the whole suite names it.
namespace OrvoSuiteConst {

// The folder part of a program path, made absolute and expanded to UNC form (a mapped network
// drive becomes its share name), without a trailing delimiter.
std::u16string applicationFolderOf(std::u16string_view programPath);

// This program's folder in full UNC form, without a trailing delimiter; empty before initialize.
std::u16string appFolder();

// Start-up of the unit: computes appFolder from the application object's executable name.
void initialize();
// Shut-down of the unit: clears its texts.
void finalize();

} // namespace OrvoSuiteConst

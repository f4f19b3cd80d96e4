// Prints the module path as each utility twin names it, one per line, for the test that starts
// this program through a symbolic link.
#include "platform/ModulePath.h"
#include "platform/TextConv.h"
#include "suite/uUtils.h"
#include "suite/uUtilsBasic.h"

#include <cstdio>

int main(int argc, char** argv) {
    platform::setCommandLine(argc, argv);
    std::printf("%s\n%s\n", platform::toUtf8(uUtils::uu_getModuleName()).c_str(),
                platform::toUtf8(uUtilsBasic::uu_getModuleName()).c_str());
    return 0;
}

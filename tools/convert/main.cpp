// vellicor-convert: the conversion of the point-of-sale layout without a screen, for scripts,
// chains of shops and remote support. See --help.

#include "ConvertRun.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return convert::converterMain(args, stdout, stderr);
}

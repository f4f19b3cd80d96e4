// vellicor-convert: the conversion of the point-of-sale layout without a screen, for scripts,
// chains of shops and remote support. See --help.

#include "ConvertRun.h"
#include "platform/InterruptHandling.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread or the database client starts: SIGINT, SIGTERM and SIGHUP stop the run
    // at its next step and roll it back, instead of shutting the client library's connections.
    platform::installInterruptHandling();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return convert::converterMain(args, stdout, stderr);
}

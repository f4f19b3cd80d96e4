// vellicor-convert: the conversion of the point-of-sale layout without a screen, for scripts,
// chains of shops and remote support. See --help.

#include "convert/ConsoleText.h"
#include "convert/ConvertRun.h"

#include "data/EmbeddedEngine.h"
#include "platform/Failure.h"
#include "platform/InterruptHandling.h"
#include "platform/ProgramLocale.h"
#include "platform/StandardStreams.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything opens a file: with standard output closed (">&-"), the engine's lock file
    // would take its descriptor and receive the summary and the report.
    platform::openClosedStandardStreams();
    // Both change the process's state, so they come before any thread: the user's locale (for
    // non-ASCII file names and text), and a lock folder an ordinary user's embedded engine can use.
    platform::useEnvironmentLocale();
    data::prepareEmbeddedEngine();
    // The report's lines end in CR LF: written as they are, once, also into a file or a pipe.
    convert::useWindowsLineEnds(stdout);
    // Before any thread or the database client starts: a signal (on Windows Ctrl+C, Ctrl+Break,
    // the console window closed, a logoff) stops the run at its next step and rolls it back
    // (exit 128 + the signal), never the client library's own shutdown.
    try {
        platform::installInterruptHandling();
    } catch (const platform::Failure& failure) {
        std::fprintf(stderr, "vellicor-convert: %s\n", failure.what());
        return convert::kExitFailed;
    }
#ifndef _WIN32
    // A reader that went away (| head -1) is a failed write the converter reports, after a
    // commit with the word that the conversion stands; never a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return convert::converterMain(args, stdout, stderr);
}

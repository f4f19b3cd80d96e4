// Vellicor: converts a shop's point-of-sale screen layout to the new numbering.

#include "app/Application.h"
#include "app/Vellicor.h"
#include "data/EmbeddedEngine.h"
#include "platform/Failure.h"
#include "platform/InterruptHandling.h"
#include "platform/ModulePath.h"
#include "platform/ProgramLocale.h"
#include "platform/StandardStreams.h"
#include "platform/Version.h"

#include <QByteArray>

#include <cstdio>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kHelp =
    R"(usage: vellicor [--help] [--version] [Qt options such as -platform NAME]

Opens the Vellicor window on the suite's current shop database (as the registry settings name
it). It converts the database's point-of-sale screen layout to the new numbering: check the
database shown, confirm that a backup exists, press Start. The whole change runs in one
transaction; colliding product descriptions are listed at the end. vellicor-convert does the
same without a screen.

  --help, -h   this text
  --version    the program's version
)";

// Answered before the window system is reached, so that they work without a display.
std::optional<int> answerInformationOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("vellicor %s\n", platform::kVersion);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // Before anything opens a file: none may take the place of a closed standard stream.
    platform::openClosedStandardStreams();
    if (const auto code = answerInformationOption(argc, argv))
        return *code;
    // Both change the process's state, so they come before any thread: the user's locale (for
    // non-ASCII file names and text), and a lock folder an ordinary user's embedded engine can use.
    platform::useEnvironmentLocale();
    data::prepareEmbeddedEngine();
    // Before any thread or the database client starts: the program, not a library, decides
    // what SIGINT, SIGTERM and SIGHUP do (the window closes; a run stops and rolls back).
    try {
        platform::installInterruptHandling();
    } catch (const platform::Failure& failure) {
        // No window exists yet to tell it.
        std::fprintf(stderr, "vellicor: %s\n", failure.what());
        return 1;
    }
    // The windows are laid out in pixels at 96 dots per inch and are not scaled.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    platform::setCommandLine(argc, argv);
    app::TApplication application(argc, argv);
    // Qt takes the whole locale from the environment again, numbers included.
    platform::useEnvironmentLocale();
    return app::runVellicor(application);
}

// Vellicor: converts a shop's point-of-sale screen layout to the new numbering.

#include "app/Application.h"
#include "app/Vellicor.h"
#include "data/EmbeddedEngine.h"
#include "platform/InterruptHandling.h"
#include "platform/ModulePath.h"
#include "platform/ProgramLocale.h"

#include <QByteArray>

int main(int argc, char** argv) {
    // Both change the process's state, so they come before any thread: the user's locale (for
    // non-ASCII file names and text), and a lock folder an ordinary user's embedded engine can use.
    platform::useEnvironmentLocale();
    data::prepareEmbeddedEngine();
    // Before any thread or the database client starts: the program, not a library, decides
    // what SIGINT, SIGTERM and SIGHUP do (the window closes; a run stops and rolls back).
    platform::installInterruptHandling();
    // The windows are laid out in pixels at 96 dots per inch and are not scaled.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    platform::setCommandLine(argc, argv);
    app::TApplication application(argc, argv);
    // Qt takes the whole locale from the environment again, numbers included.
    platform::useEnvironmentLocale();
    return app::runVellicor(application);
}

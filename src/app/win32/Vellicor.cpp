#include "app/win32/Vellicor.h"

#include "app/win32/Application.h"
#include "app/win32/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "platform/Failure.h"
#include "suite/SuiteUnits.h"

#include <memory>

namespace app {

namespace {
std::unique_ptr<TfmMain> gFmMain;
}

dm_main::Tdm* dm() {
    return dm_main::dm.get();
}

TfmMain* fmMain() {
    return gFmMain.get();
}

int runVellicor(TApplication& application) {
    try {
        suite::initializeUnits({&AdvDialogs::initialization, &AdvDialogs::finalization});
    } catch (...) {
        // A broken setting or icon ends the start-up before any window opens.
        showDefaultErrorReport(std::current_exception());
        suite::finalizeUnits();
        return 1;
    }

    application.setTitle(u"Vellicor");
    // The visual style is drawn by the windows themselves and is always there.

    try {
        dm_main::createDataModule(dm_main::dm);
    } catch (...) {
        // Start-up goes on without a connection; the run's transaction start tries again.
        showDefaultErrorReport(std::current_exception());
    }

    int result = 1;
    try {
        gFmMain = std::make_unique<TfmMain>(*dm_main::dm);
        gFmMain->show();
        result = application.exec();
    } catch (const platform::Failure&) {
        // The main window could not be made: said as any failure is, then the program ends
        // through the same finalisations.
        showDefaultErrorReport(std::current_exception());
    }

    // The units stop first; only then go the main window and the data module.
    suite::finalizeUnits();
    gFmMain.reset();
    try {
        dm_main::destroyDataModule(dm_main::dm);
    } catch (...) {
        showDefaultErrorReport(std::current_exception());
    }
    return result;
}

} // namespace app

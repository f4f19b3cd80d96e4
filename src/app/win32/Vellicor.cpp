#include "app/win32/Vellicor.h"

#include "app/win32/Application.h"
#include "app/win32/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "frontend/ProgramLife.h"
#include "platform/Failure.h"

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
    // A broken setting or icon ends the start-up before any window opens.
    if (!frontend::startUnits({&AdvDialogs::initialization, &AdvDialogs::finalization},
                              &showDefaultErrorReport))
        return 1;

    application.setTitle(u"Vellicor");
    // The visual style is drawn by the windows themselves and is always there.

    frontend::openDataModule(&showDefaultErrorReport);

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

    frontend::endProgram([] { gFmMain.reset(); }, &showDefaultErrorReport);
    return result;
}

} // namespace app

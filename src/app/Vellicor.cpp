#include "app/Vellicor.h"

#include "app/Application.h"
#include "app/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/StyleManager.h"
#include "frontend/ProgramLife.h"
#include "platform/Interrupt.h"
#include "platform/InterruptHandling.h"

#include <QDialog>
#include <QMetaObject>
#include <memory>

namespace app {

namespace {
std::unique_ptr<TfmMain> gFmMain;
// On the window thread, once a signal has asked the program to end: whatever waits for the
// operator goes away, the main window closes as if the operator had closed it (a run in progress
// instead stops at its next step, rolls back and closes it), and every event loop ends, so that
// a dialog opened later does not wait either.
void endForInterrupt(int signal) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected); // past close handlers that discard close requests
    if (gFmMain && !gFmMain->running())
        gFmMain->close();
    QCoreApplication::exit(platform::interruptExitCode(signal));
}

} // namespace

dm_main::Tdm* dm() {
    return dm_main::dm.get();
}
TfmMain* fmMain() {
    return gFmMain.get();
}

int runVellicor(TApplication& application) {
    // Told on the signal watching thread; the work is done on the window thread.
    const platform::InterruptListener wakeUp([&application](int signal) {
        QMetaObject::invokeMethod(
            &application, [signal] { endForInterrupt(signal); }, Qt::QueuedConnection);
    });

    // A broken setting or icon ends the start-up before any window opens.
    if (!frontend::startUnits({&AdvDialogs::initialization, &AdvDialogs::finalization},
                              &showDefaultErrorReport))
        return 1;

    application.setTitle(QStringLiteral("Vellicor"));
    dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, true);

    frontend::openDataModule(&showDefaultErrorReport);

    gFmMain = std::make_unique<TfmMain>(*dm_main::dm);
    int result = 0;
    {
        // A statement that waits (a long read, a row held by a till) must not keep the run
        // from seeing the interrupt.
        const platform::InterruptListener cancel([](int) {
            if (auto* module = dm_main::dm.get())
                module->conx.cancelRunningStatement();
        });
        // A signal taken during start-up ends the program before the window waits for anybody.
        if (!platform::interruptRequested()) {
            gFmMain->show();
            result = application.exec();
        }
    }
    if (const int signal = platform::interruptSignal(); signal > 0)
        result = platform::interruptExitCode(signal);

    frontend::endProgram([] { gFmMain.reset(); }, &showDefaultErrorReport);
    return result;
}

} // namespace app

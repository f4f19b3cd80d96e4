#include "frontend/StartButton.h"

#include "data/Transaction.h"
#include "platform/Interrupt.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"

#include <utility>

namespace frontend {

const std::u16string kBackupRefusal = u"Please do a backup before continuing";
const std::u16string kProcessingFailure = u"Error during processing";
const std::u16string kFinishedMessage =
    u"Finished\r\nPlease check the new POS Screen Setup in Palvero";

namespace {

// The run's report of colliding descriptions reaches the Warnings window here, and only here,
// moved: the lines are never copied on the way.
void showReport(StartButtonWindow& window, engine::DuplicateReportLines& report) {
    if (auto text = report.take())
        window.showWarnings(engine::kDuplicateReportCaption, std::move(*text));
}

void convertReportAndFinish(StartButtonWindow& window, data::Transaction& transaction) {
    engine::DuplicateReportLines report;
    window.runConversion([&](engine::ConversionObserver& observer) {
        engine::convertAndReport(transaction, observer, engine::RunMode::Convert,
                                 [&](const engine::DuplicateRow& row) {
                                     observer.duplicateRowRead();
                                     report.add(row);
                                 });
    });
    showReport(window, report);
    window.showInfo(kFinishedMessage);
    window.setRunning(false);
    window.closeWindow();
}

// A signal ended the run (rolled back by the sequence, or stopped in the report of what it
// committed): nobody is there to read a dialog, and the program ends as after a finished run.
void endInterruptedRun(StartButtonWindow& window) {
    window.setRunning(false);
    window.closeWindow();
}

// The run failed: rolled back, or, for a report failure, committed without its report. The
// window stays open with the failure's message. Once a stop is asked for nobody reads a dialog:
// the run then ends as the stop ends it.
void endFailedRun(StartButtonWindow& window, const std::exception& failure) {
    if (platform::interruptRequested()) {
        endInterruptedRun(window);
        return;
    }
    window.setRunning(false);
    window.showError(kProcessingFailure + u"\r\n" + platform::fromUtf8(failure.what()));
}

} // namespace

void runStartButton(StartButtonWindow& window, data::Connection& conx) {
    if (!window.backupTicked()) {
        window.showError(kBackupRefusal);
        return;
    }
    // A transaction that cannot start is not the run's failure: it reaches the default report.
    data::Transaction transaction(conx);
    window.setRunning(true);
    try {
        convertReportAndFinish(window, transaction);
    } catch (const suite::EAbort&) {
        window.setRunning(false);
        throw;
    } catch (const platform::Interrupted&) {
        endInterruptedRun(window);
    } catch (const platform::Failure& failure) {
        // Ours: the database's, the suite's, the report's after the commit.
        endFailedRun(window, failure);
    } catch (const std::exception& failure) {
        // The library's (out of memory): the run failed all the same.
        endFailedRun(window, failure);
    } catch (...) {
        // Not a failure with a message: it is not reported here, but the run is over.
        window.setRunning(false);
        throw;
    }
}

} // namespace frontend

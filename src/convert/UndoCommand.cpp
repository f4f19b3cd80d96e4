/*
 * Runs one undo from the record file to the exit code. The record is read before any connection is
 * made, then the undo runs in a single transaction that a preview rolls back and a real run
 * commits. Handlers inside the block only note a code and a message, and the result lines wait in
 * a vector. Text is printed once the transaction has ended and the data module is gone, so
 * standard output gets nothing from an undo that failed.
 */
#include "convert/UndoCommand.h"

#include "convert/ConsoleText.h"
#include "convert/ConvertSummary.h"
#include "convert/Progress.h"
#include "convert/SafetyFiles.h"

#include "data/Connection.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "engine/Undo.h"
#include "platform/Interrupt.h"
#include "platform/InterruptHandling.h"
#include "platform/TextConv.h"

#include <memory>
#include <optional>

namespace convert {

namespace {

constexpr const char* kProgram = "vellicor-convert";

void printError(std::FILE* err, const std::string& message) {
    print(err, std::string(kProgram) + ": " + message + "\n");
}

// Gives the location in parentheses only where it differs from the recorded name: database "shop1"
// at "/data/shop1.fdb" becomes "shop1 (/data/shop1.fdb)", while equal texts are shown once.
std::string named(const engine::UndoRecord& record, const std::u16string& location) {
    const std::string where = platform::toUtf8(location);
    return where == record.database ? where : record.database + " (" + where + ")";
}

} // namespace

// Requires options.undoRecord to be set, as it is dereferenced at once.
int runUndo(const Options& options, std::FILE* out, std::FILE* err) {
    engine::UndoRecord record;
    try {
        record = readUndoRecord(*options.undoRecord);
    } catch (const std::exception& e) {
        printError(err, "the undo record " + *options.undoRecord + " cannot be used: " + e.what());
        return kExitUsage;
    }
    const std::u16string location = options.target == Options::Target::Location
                                        ? platform::fromUtf8(options.location)
                                        : platform::fromUtf8(record.location);
    const std::string name = named(record, location);

    auto module = std::make_unique<dm_main::Tdm>();
    try {
        module->openDatabase(location, location);
    } catch (const std::exception& e) {
        printError(err, "cannot connect to the database at " + platform::toUtf8(location) + ": " +
                            errorText(e));
        return kExitFailed;
    }
    const bool preview = options.dryRun;
    std::vector<std::string> lines;
    engine::UndoOutcome outcome;
    int code = kExitSuccess;
    std::string message;
    {
        // The listener's callback refers to the module, so this block must end before the module
        // is destroyed below. It is declared outside the try, so it outlives the transaction and a
        // stop can still cancel a statement that runs long.
        const platform::InterruptListener cancel(
            [&module](int) { module->conx.cancelRunningStatement(); });
        try {
            data::Transaction transaction(module->conx);
            outcome = engine::undoConversion(
                transaction, record, preview ? engine::UndoMode::Preview : engine::UndoMode::Apply,
                [&](const std::string& line) {
                    if (preview || options.verbose)
                        lines.push_back(line);
                });
            if (preview) {
                transaction.rollback();
            } else {
                // The hold comes before the check. A stop that arrived earlier is found by the
                // check and rolls back; one that arrives later no longer cancels anything, so the
                // commit runs to its end and is reported as done.
                const data::Connection::CancelHold finishing(module->conx);
                platform::throwIfInterrupted();
                transaction.commit();
            }
        } catch (const engine::UndoRefused& e) {
            // Handlers are tried in order, so the general one has to stay last or it could take
            // refusals and interruptions as plain failures.
            code = kExitRefused;
            message = "the undo on " + name + " is refused: " + e.what();
        } catch (const platform::Interrupted& e) {
            code = kExitInterruptedBase + stopSignal(e.signal());
            message = "Interrupted: the undo was stopped and rolled back; nothing was changed.";
        } catch (const std::exception& e) {
            // A cancelled statement comes back as an ordinary database error, not as Interrupted.
            // The pending stop is what tells the two apart.
            if (platform::interruptRequested()) {
                code = kExitInterruptedBase + stopSignal(platform::interruptSignal());
                message = "Interrupted: the undo was stopped and rolled back; nothing was changed.";
            } else {
                code = kExitFailed;
                message = "the undo on " + name + " failed: " + errorText(e) +
                          "\nNothing was changed: the undo was rolled back.";
            }
        }
    }
    try {
        dm_main::destroyDataModule(module);
    } catch (const std::exception&) {
        // The transaction has ended either way.
    }
    if (code != kExitSuccess) {
        printError(err, message);
        return code;
    }

    std::string text =
        preview ? "Dry run of the undo on " + name + ": nothing was changed. It would put back:\n"
                : "Undone on " + name + ": committed.\n";
    for (const auto& line : lines)
        text += shownOn(out, line) + "\n";
    text += "  " + pad("Rows given their old values", 48) +
            pad(std::to_string(outcome.rowsChangedBack), 8, true) + "\n";
    text += "  " + pad("Rows removed by the conversion, inserted again", 48) +
            pad(std::to_string(outcome.rowsPutBack), 8, true) + "\n";
    text += "  Conversion of " + record.written + ", record " + *options.undoRecord + "\n";
    print(out, text);
    // A failed write after a commit has an exit code of its own, so that a script does not take
    // the undo for one that changed nothing. A preview has no commit to protect and reports a
    // plain failure.
    if (const auto reason = finishOutput(out)) {
        printError(err, preview ? "cannot write standard output: " + *reason
                                : "the undo is committed, but the output failed: " + *reason);
        return preview ? kExitFailed : kExitReportFailed;
    }
    return kExitSuccess;
}

} // namespace convert

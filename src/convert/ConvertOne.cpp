#include "convert/ConvertOne.h"

#include "convert/ConsoleText.h"
#include "convert/ConvertSummary.h"

#include "data/DatabaseLocation.h"
#include "data/Query.h"
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "engine/UndoCapture.h"
#include "platform/FileSystem.h"
#include "platform/Interrupt.h"
#include "platform/InterruptHandling.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace convert {

namespace {

using platform::toUtf8;

// Progress to the display; each change into the lines to show and the change map when asked.
class RunObserver : public engine::ConversionObserver {
public:
    RunObserver(ProgressDisplay& progress, const RunOutputs& outputs, Result& result, bool preview)
        : fProgress(progress), fOutputs(outputs), fResult(result), fPreview(preview) {}

    void groupProgress(int row, int total, const std::u16string& description) override {
        fProgress.group(row, total, description);
    }
    void productProgress(int row, int total, const std::u16string& posDescription) override {
        fProgress.product(row, total, posDescription);
    }

    void repeatedKeyRow(const engine::GlyphRow& row, bool kept) override {
        fProgress.repeatedKeyRows(++fRepeatedRows);
        record(repeatedKeyChange(row, kept));
        if (!fOutputs.verbose)
            return;
        if (!fPass1) {
            show("Rows of repeated item keys:");
            fPass1 = true;
        }
        show("  key " + toUtf8(row.key) + ", till " + std::to_string(row.till) +
             (kept ? ": kept, till set to 0" : ": removed"));
    }
    void groupConverted(int32_t group, const std::u16string& description, int32_t oldGroupNumber,
                        int32_t groupNumber) override {
        record(groupChange(group, description, oldGroupNumber, groupNumber));
        if (!fOutputs.verbose)
            return;
        if (!fGroups) {
            show("Groups and products:");
            fGroups = true;
        }
        show("  group " + std::to_string(group) + " (" + toUtf8(description) + "): group number " +
             std::to_string(groupNumber));
    }
    void groupSkipped(int32_t group, const std::u16string& description) override {
        record(groupLeftChange(group, description));
    }
    void productRekeyed(const engine::GlyphRow& row, const std::u16string& newKey) override {
        record(rekeyChange(row, newKey));
        if (fOutputs.verbose)
            show("    " + toUtf8(row.key) + " -> " + toUtf8(newKey) + "  (" +
                 toUtf8(row.posDescription) + ")");
    }
    void productSkipped(const engine::GlyphRow& row, engine::SkipReason reason) override {
        record(productLeftChange(row, reason));
    }
    // Right before the commit: every line so far must be on the disk, not in a buffer that a
    // full temporary folder would refuse later.
    void stepStarted(engine::RunStep step) override {
        if (step != engine::RunStep::Saving)
            return;
        if (fOutputs.changeMap)
            fResult.changeMap.flush();
        keptOrStop(fResult.changeMap, "the change map");
        if (fOutputs.verbose)
            fResult.changes.flush();
        keptOrStop(fResult.changes, "the list of changes");
    }

private:
    void record(const Change& change) {
        if (!fOutputs.changeMap)
            return;
        fResult.changeMap.write(
            changeMapLine(fResult.target.label, fPreview, change, fOutputs.csvSeparator));
        keptOrStop(fResult.changeMap, "the change map");
    }
    void show(const std::string& line) {
        fResult.changes.write(line + "\n");
        keptOrStop(fResult.changes, "the list of changes");
    }
    // Lines that cannot be kept (a full temporary folder) end the run before its commit: a
    // conversion without its record would be worse than none.
    static void keptOrStop(const Spool& spool, const std::string& what) {
        if (spool.error())
            throw std::runtime_error("cannot keep " + what + " aside: " + *spool.error());
    }

    ProgressDisplay& fProgress;
    const RunOutputs& fOutputs;
    Result& fResult;
    bool fPreview;
    int fRepeatedRows = 0;
    bool fPass1 = false;
    bool fGroups = false;
};

// A converted key (beginning "P01") on a button of a group not marked converted: only a run of
// the conversion leaves that, and a second run would renumber those groups again and re-key the
// products the first one left for a repeated description. (A group marked converted, with its
// buttons converted, is what a run skips, so it says nothing.)
constexpr const char16_t* kConvertedBefore =
    u"select 1 from RDB$DATABASE where exists (select 1 from TBL_PRODUCT_GLYPHS G "
    u"join TBL_PRODUCT_GROUPS P on P.PRODUCT_GROUP = G.PRODUCT_GROUP "
    u"where G.BUTTON starting with 'P01' and coalesce(P.GLYPH, '') not starting with 'P01')";

bool convertedBefore(data::Transaction& transaction) {
    data::Query query(transaction);
    query.setSQL(kConvertedBefore);
    query.open();
    const bool found = !query.eof();
    query.close();
    return found;
}

// Connects a fresh data module to the target; on failure returns the message.
std::optional<std::string> connect(std::unique_ptr<dm_main::Tdm>& module, const Target& target) {
    try {
        if (target.current) {
            dm_main::createDataModule(module);
        } else {
            module = std::make_unique<dm_main::Tdm>();
            module->openDatabase(target.server, target.local);
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        if (target.current && module && module->_remDataFile.empty())
            return (target.named ? "the current database " + target.label +
                                       " has no server path in the settings' database list"
                                 : std::string("the suite's settings name no current database")) +
                   " (see --list; choose one with --database NAME or --location PATH): " +
                   errorText(e);
        const std::u16string location = module ? module->_remDataFile : target.server;
        return "cannot connect to the database at " + toUtf8(location) + ": " + errorText(e);
    }
}

// A run that did not end well leaves no lines behind.
void dropRunOutputs(Result& result) {
    result.report = Spool();
    result.changes = Spool();
    result.changeMap = Spool();
}

// The backup before the conversion; a failure ends the run with nothing changed.
bool backUp(data::Transaction& transaction, const Options& options, const OutputGuard& guard,
            Result& result) {
    try {
        result.backup = makeBackup(result.target, *options.backupFolder,
                                   std::chrono::system_clock::now(), guard);
        if (options.verbose)
            result.changes.write("Backup: " + result.backup->path + " (" +
                                 sizeText(result.backup->size) + ")\n");
        return true;
    } catch (const std::exception& e) {
        try {
            transaction.rollback();
        } catch (const std::exception&) {
            // The failure to tell is the backup's; the server discards the transaction.
        }
        if (platform::interruptRequested()) {
            result.interruptedBy = stopSignal(platform::interruptSignal());
            return false;
        }
        result.message =
            "the backup into " + *options.backupFolder +
            " failed, so the database was not converted (nothing was changed): " + errorText(e);
        return false;
    }
}

// Where an undo finds the database again: a file of this machine by its whole path, so that the
// record works from any folder.
std::string recordedLocation(const std::u16string& location) {
    if (!data::isLocalLocation(location))
        return toUtf8(location);
    std::error_code error;
    const auto whole = std::filesystem::absolute(platform::toFsPath(location), error);
    return error ? toUtf8(location) : toUtf8(platform::fromFsPath(whole.lexically_normal()));
}

// The undo record, written and read back before the commit: a failure fails the run.
void recordUndo(engine::UndoCapture& capture, data::Transaction& transaction,
                const Options& options, const OutputGuard& guard, Result& result) {
    const auto now = std::chrono::system_clock::now();
    try {
        result.undoRecord = writeUndoRecord(
            result.target, *options.undoFolder, now, guard, [&](engine::RecordWriter& writer) {
                capture.finish(transaction, writer, result.target.label,
                               recordedLocation(result.target.server), utcText(now));
            });
    } catch (const platform::Interrupted&) {
        throw;
    } catch (const std::exception& e) {
        if (platform::interruptRequested())
            throw platform::Interrupted(platform::interruptSignal());
        throw suite::Error("the undo record cannot be written, so nothing is committed: " +
                           errorText(e));
    }
    if (options.verbose)
        result.changes.write("Undo record: " + result.undoRecord->path + " (" +
                             sizeText(result.undoRecord->size) + ")\n");
}

// A record written for a run that did not commit would undo nothing: it goes.
void dropUndoRecord(Result& result) {
    if (!result.undoRecord)
        return;
    std::error_code ignored;
    std::filesystem::remove(platform::toFsPath(platform::fromUtf8(result.undoRecord->path)),
                            ignored);
    result.undoRecord.reset();
}

// In one transaction: a database converted before is left alone (unless --again), else the whole
// sequence runs; its outcome into the result.
void runSequence(dm_main::Tdm& dm, const Options& options, const RunOutputs& outputs,
                 ProgressDisplay& progress, Result& result) {
    std::optional<data::Transaction> transaction;
    try {
        transaction.emplace(dm.conx);
    } catch (const std::exception& e) {
        if (platform::interruptRequested()) {
            result.interruptedBy = stopSignal(platform::interruptSignal());
            return;
        }
        result.message = "cannot start a transaction: " + errorText(e);
        return;
    }

    // Asked inside the run's own transaction, which a database behind a slow link pays for once.
    if (!options.again) {
        try {
            if (convertedBefore(*transaction)) {
                transaction->rollback();
                result.outcome = Outcome::LeftAlone;
                return;
            }
        } catch (const std::exception& e) {
            // A signal cancels the check's statement too: that is the stop, not a failure.
            if (platform::interruptRequested()) {
                result.interruptedBy = stopSignal(platform::interruptSignal());
                return;
            }
            result.message =
                "cannot tell whether the database was converted before: " + errorText(e);
            return;
        }
    }

    std::optional<OutputGuard> ownGuard;
    if (!outputs.guard && (options.backupFolder || options.undoFolder))
        ownGuard = OutputGuard::forCall({result.target});
    const OutputGuard& guard = outputs.guard ? *outputs.guard : *ownGuard;
    if (options.backupFolder && !options.dryRun && !backUp(*transaction, options, guard, result))
        return;

    try {
        RunObserver observer(progress, outputs, result, options.dryRun);
        std::size_t rows = 0;
        std::optional<engine::UndoCapture> capture;
        if (options.undoFolder && !options.dryRun) {
            try {
                capture.emplace(*transaction);
            } catch (const std::exception&) {
                // A stop cancels the reading too: that is the stop, not a failure.
                if (platform::interruptRequested())
                    throw platform::Interrupted(platform::interruptSignal());
                throw;
            }
        }
        const auto outcome = engine::convertAndReport(
            *transaction, observer,
            options.dryRun ? engine::RunMode::Preview : engine::RunMode::Convert,
            [&](const engine::DuplicateRow& row) {
                ++rows;
                result.report.write(outputs.report.row(result.target.label, row));
            },
            [&](data::Transaction& t) {
                if (capture)
                    recordUndo(*capture, t, options, guard, result);
            });
        progress.finish();
        result.summary = outcome.summary;
        result.reportRows = rows;
        result.outcome = options.dryRun ? Outcome::Previewed : Outcome::Converted;
    } catch (const engine::ReportInterrupted& stop) {
        // After the commit: the conversion stands, without its report; the stop stays recorded
        // and is honoured once the call's outputs are written.
        progress.finish();
        result.outcome = Outcome::Converted;
        result.summary = stop.summary();
        result.reportRows.reset();
        result.report = Spool();
    } catch (const engine::ReportFailure& e) {
        progress.finish();
        result.outcome = Outcome::ReportFailed;
        result.summary = e.summary();
        result.reportRows.reset();
        result.report = Spool();
        result.message = "the conversion is committed, but the duplicate description "
                         "report failed: " +
                         errorText(e);
    } catch (const platform::Interrupted& e) {
        // Before the commit: the sequence has rolled back.
        dropUndoRecord(result);
        progress.finish();
        result.interruptedBy = stopSignal(e.signal());
        result.outcome = Outcome::Failed;
        dropRunOutputs(result);
    } catch (const std::exception& e) {
        dropUndoRecord(result);
        progress.finish();
        result.outcome = Outcome::Failed;
        dropRunOutputs(result);
        result.message = "Error during processing\n" + errorText(e) +
                         "\nNothing was changed: the conversion was rolled back.";
    }
}

// The files that keep the run's lines aside, made before anything changes: a temporary folder that
// is missing or closed fails the run here, not after the commit (the report's rows come then).
std::optional<std::string> prepareSpools(Result& result, const RunOutputs& outputs) {
    if (auto problem = result.report.prepare())
        return problem;
    if (outputs.verbose)
        if (auto problem = result.changes.prepare())
            return problem;
    if (outputs.changeMap)
        if (auto problem = result.changeMap.prepare())
            return problem;
    return std::nullopt;
}

} // namespace

Result convertOne(const Target& target, const Options& options, const RunOutputs& outputs,
                  ProgressDisplay& progress) {
    Result result;
    result.target = target;
    if (auto problem = prepareSpools(result, outputs)) {
        result.message =
            "cannot keep the report and the changes aside: " + *problem + "; nothing was changed";
        return result;
    }
    std::unique_ptr<dm_main::Tdm> module;
    if (auto failure = connect(module, target)) {
        result.message = *failure;
        return result;
    }
    dm_main::Tdm& dm = *module;
    if (target.current)
        result.target.server = dm._remDataFile;

    {
        // A signal also cancels the statement running at that moment (a long read, a wait for a
        // row a till holds), so the stop comes at once rather than when that statement ends. The
        // listener goes before the data module does.
        const platform::InterruptListener cancel([&dm](int) { dm.conx.cancelRunningStatement(); });
        runSequence(dm, options, outputs, progress, result);
    }

    try {
        dm_main::destroyDataModule(module);
    } catch (const std::exception& e) {
        // The outcome stands: the transaction has ended either way.
        if (!result.message.empty())
            result.message += "\n";
        result.message += "closing the connection failed: " + errorText(e);
    }
    return result;
}

} // namespace convert

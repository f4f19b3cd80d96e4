#include "convert/ConvertOne.h"

#include "convert/ConnectionMessages.h"
#include "convert/ConsoleText.h"
#include "convert/ConvertSummary.h"

#include "data/DatabaseError.h"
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

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

namespace convert {

namespace {

using platform::toUtf8;

// What a run meant to write that a look afterwards can find in the database: the first of each
// kind of change.
struct CommitMarks {
    struct GroupNumber {
        int32_t group, before, after;
    };
    std::optional<std::u16string> newKey;      // a key the run gave: never in the database before
    std::optional<GroupNumber> group;          // a group the run gave another number
    std::optional<std::u16string> repeatedKey; // a key whose repeated rows the run removed
};

// Progress to the display; each change into the lines to show and the change map when asked.
class RunObserver : public engine::ConversionObserver {
public:
    RunObserver(ProgressDisplay& progress, const RunOutputs& outputs, Result& result, bool preview,
                ProductCodeTable codes = {})
        : fProgress(progress), fOutputs(outputs), fResult(result), fPreview(preview),
          fCodes(std::move(codes)) {}

    void groupProgress(int row, int total, const std::u16string& description) override {
        fProgress.group(row, total, description);
    }
    void productProgress(int row, int total, const std::u16string& posDescription) override {
        fProgress.product(row, total, posDescription);
    }

    void repeatedKeyRowsFound(int total) override { fProgress.repeatedKeyTotal(total); }
    void repeatedKeyRow(const engine::GlyphRow& row, bool kept) override {
        fProgress.repeatedKeyRows(++fRepeatedRows);
        ++(kept ? fTally.duplicateKeysKept : fTally.duplicateRowsDeleted);
        if (!kept && !fMarks.repeatedKey)
            fMarks.repeatedKey = row.key;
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
        ++fTally.groupsConverted;
        if (!fMarks.group && oldGroupNumber != groupNumber)
            fMarks.group = CommitMarks::GroupNumber{group, oldGroupNumber, groupNumber};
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
        ++fTally.groupsSkipped;
    }
    void productRekeyed(const engine::GlyphRow& row, const std::u16string& newKey) override {
        record(rekeyChange(row, newKey));
        ++fTally.productsRekeyed;
        if (!fMarks.newKey)
            fMarks.newKey = newKey;
        if (fOutputs.verbose)
            show("    " + toUtf8(row.key) + " -> " + toUtf8(newKey) + "  (" +
                 toUtf8(row.posDescription) + ")");
    }
    void productSkipped(const engine::GlyphRow& row, engine::SkipReason reason) override {
        record(productLeftChange(row, reason));
        ++(reason == engine::SkipReason::AlreadyConverted ? fTally.productsAlreadyConverted
                                                          : fTally.productsRepeatedDescription);
    }
    // The step is named on the progress line. Right before the commit: every line so far must be
    // on the disk, not in a buffer that a full temporary folder would refuse later.
    void stepStarted(engine::RunStep step) override {
        switch (step) {
        case engine::RunStep::RemovingRepeatedKeys:
            fProgress.step("Removing repeated keys...");
            return;
        case engine::RunStep::ListingRepeatedDescriptions:
            fProgress.step("Listing repeated descriptions...");
            return;
        case engine::RunStep::Saving:
            fProgress.step("Saving...");
            break;
        }
        if (fOutputs.changeMap)
            fResult.changeMap.flush();
        keptOrStop(fResult.changeMap, "the change map");
        if (fOutputs.verbose)
            fResult.changes.flush();
        keptOrStop(fResult.changes, "the list of changes");
        // From here the commit goes out: a failure now may have come after the server committed.
        fCommitBegan = true;
    }

    // Whether the run reached its commit: a failure from there on may have come after the
    // server committed.
    bool commitBegan() const { return fCommitBegan; }
    const CommitMarks& marks() const { return fMarks; }
    // What the run changed, counted as the engine counts it.
    const engine::ConversionSummary& tally() const { return fTally; }

private:
    void record(const Change& change) {
        if (!fOutputs.changeMap || (fOutputs.changeMapFinalOnly && isFirstPassChange(change.kind)))
            return;
        const ProductCodes* codes = nullptr;
        if (change.product)
            if (const auto found = fCodes.find(*change.product); found != fCodes.end())
                codes = &found->second;
        fResult.changeMap.write(
            changeMapLine(fResult.target.label, fPreview, change, fOutputs.csvSeparator, codes));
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
    ProductCodeTable fCodes;
    int fRepeatedRows = 0;
    bool fPass1 = false;
    bool fGroups = false;
    bool fCommitBegan = false;
    CommitMarks fMarks;
    engine::ConversionSummary fTally;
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

// Connects the fresh data module to the target; on failure returns the message (and the
// engine's code into code, when asked).
std::optional<std::string> connect(dm_main::Tdm& dm, const Target& target,
                                   std::intptr_t* code = nullptr) {
    try {
        if (target.current)
            dm.DataModuleCreate();
        else
            dm.openDatabase(target.server, target.local);
        return std::nullopt;
    } catch (const std::exception& e) {
        if (code)
            *code = databaseCodeOf(e);
        if (target.current && dm._remDataFile.empty())
            return (target.named ? "the current database " + target.label +
                                       " has no server path in the settings' database list"
                                 : std::string("the suite's settings name no current database")) +
                   " (see --list; choose one with --database NAME or --location PATH): " +
                   errorText(e);
        const std::u16string location = target.current ? dm._remDataFile : target.server;
        return connectionFailure(toUtf8(location), e);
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

// After a lost commit the record stays unless the look found the conversion not committed: a
// conversion that landed, or may have, must keep its way back.
void keepUndoRecordOfACommit(Result& result) {
    if (result.outcome == Outcome::Failed && !result.commitUnknown)
        dropUndoRecord(result);
}

constexpr const char16_t* kThisAttachment = u"select CURRENT_CONNECTION from RDB$DATABASE";
constexpr const char16_t* kAttachmentPresent =
    u"select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID = :ATT";
constexpr const char16_t* kKeyRows = u"select count(*) from TBL_PRODUCT_GLYPHS where BUTTON = :BTN";
constexpr const char16_t* kGroupNumber =
    u"select PRODUCT_GROUP_NO from TBL_PRODUCT_GROUPS where PRODUCT_GROUP = :GRP";
// How long a look after a lost commit waits for the server to let the lost connection go: until
// then its transaction may still commit or roll back.
constexpr auto kLostConnectionWait = std::chrono::seconds(30);

// The server's number of the run's attachment, for a look after a lost commit.
std::int64_t attachmentId(data::Transaction& transaction) {
    data::Query query(transaction);
    query.setSQL(kThisAttachment);
    query.open();
    const std::int64_t id = query.field(0).asLargeInt();
    query.close();
    return id;
}

bool attachmentPresent(data::Connection& conx, std::int64_t id) {
    // A new transaction for each look: the monitoring tables are read once per transaction.
    data::Transaction look(conx);
    data::Query query(look);
    query.setSQL(kAttachmentPresent);
    query.paramAsInteger(0, id);
    query.open();
    const bool present = query.field(0).asInteger() > 0;
    query.close();
    look.rollback();
    return present;
}

enum class Landed { Yes, No, Unknown };

struct CommitLook {
    Landed landed = Landed::Unknown;
    std::string found; // what the look found, or why it could not tell
};

std::int32_t countOf(data::Query& query) {
    query.open();
    const std::int32_t count = query.field(0).asInteger();
    query.close();
    return count;
}

// Whether the database holds what the run meant to write.
CommitLook lookAtMarks(data::Transaction& transaction, const CommitMarks& marks) {
    data::Query query(transaction);
    if (marks.newKey) {
        query.setSQL(kKeyRows);
        query.paramAsText(0, *marks.newKey);
        const bool there = countOf(query) > 0;
        return {there ? Landed::Yes : Landed::No, "the key " + toUtf8(*marks.newKey) +
                                                      " that the run gave is " +
                                                      (there ? "" : "not ") + "in the database"};
    }
    if (marks.group) {
        const auto [group, before, after] = *marks.group;
        query.setSQL(kGroupNumber);
        query.paramAsInteger(0, group);
        query.open();
        if (query.eof())
            return {Landed::Unknown, "the group " + std::to_string(group) + " is gone"};
        const std::int32_t number = query.field(0).asInteger();
        const std::string head = "the group " + std::to_string(group) + " has ";
        if (number == after)
            return {Landed::Yes,
                    head + "the number that the run gave it (" + std::to_string(after) + ")"};
        if (number == before)
            return {Landed::No,
                    head + "its number from before the run (" + std::to_string(before) + ")"};
        return {Landed::Unknown, head + "another number (" + std::to_string(number) + ")"};
    }
    if (marks.repeatedKey) {
        query.setSQL(kKeyRows);
        query.paramAsText(0, *marks.repeatedKey);
        const std::int32_t rows = countOf(query);
        const std::string key = toUtf8(*marks.repeatedKey);
        if (rows == 1)
            return {Landed::Yes, "one row is left of the repeated key " + key};
        if (rows > 1)
            return {Landed::No, "the rows of the repeated key " + key + " are all still there"};
    }
    return {Landed::Unknown, "the run changed nothing that a look can find"};
}

// On a new connection: waits until the server has let the lost one go (its transaction is decided
// then), then looks for what the run meant to write.
CommitLook lookForCommit(const Target& target, std::optional<std::int64_t> lost,
                         const CommitMarks& marks) {
    auto module = std::make_unique<dm_main::Tdm>();
    dm_main::Tdm& dm = *module;
    CommitLook look;
    {
        const platform::InterruptListener cancel([&dm](int) { dm.conx.cancelRunningStatement(); });
        if (auto failure = connect(dm, target)) {
            look.found = *failure;
        } else {
            try {
                const auto deadline = std::chrono::steady_clock::now() + kLostConnectionWait;
                bool held = lost && attachmentPresent(dm.conx, *lost);
                while (held && std::chrono::steady_clock::now() < deadline &&
                       !platform::interruptRequested()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    held = attachmentPresent(dm.conx, *lost);
                }
                if (held) {
                    look.found = "the server still holds the lost connection, whose transaction "
                                 "is not decided yet";
                } else {
                    data::Transaction reading(dm.conx);
                    look = lookAtMarks(reading, marks);
                    reading.rollback();
                }
            } catch (const std::exception& e) {
                look = {Landed::Unknown, "the look failed: " + errorText(e)};
            }
        }
    }
    try {
        dm_main::destroyDataModule(module);
    } catch (const std::exception&) {
        // What the look found stands.
    }
    return look;
}

// The commit was sent and its answer did not come (the connection was lost, the server did not
// answer in time): the conversion may stand or not. A look on a new connection tells which; the
// outcome follows what it found, and says that it was looked for.
void settleLostCommit(const Target& target, std::optional<std::int64_t> lost,
                      const RunObserver& observer, const std::string& failure, Result& result) {
    const CommitLook look = lookForCommit(target, lost, observer.marks());
    const std::string head =
        "Error during processing\n" + failure +
        "\nThe commit was sent but its answer did not come, so whether the conversion was "
        "committed was unknown; the database was looked at again on a new connection: " +
        look.found;
    result.report = Spool();
    result.reportRows.reset();
    switch (look.landed) {
    case Landed::Yes:
        result.outcome = Outcome::ReportFailed;
        result.summary = observer.tally();
        result.message = head + ".\nThe conversion is committed; the duplicate description "
                                "report was not produced.";
        return;
    case Landed::No:
        result.outcome = Outcome::Failed;
        dropRunOutputs(result);
        result.message = head + ".\nThe conversion was not committed: nothing was changed.";
        return;
    case Landed::Unknown:
        break;
    }
    result.outcome = Outcome::Failed;
    result.commitUnknown = true;
    dropRunOutputs(result);
    result.message = head +
                     ".\nWhether the conversion was committed is unknown: look at the database "
                     "before anything else (a dry run of it says \"converted before\" when the "
                     "conversion is committed).";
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
        result.failureStage = FailureStage::Transaction;
        result.databaseCode = databaseCodeOf(e);
        result.message = "cannot start a transaction: " + errorText(e);
        return;
    }

    // Through a server the run's attachment is named, so that a look after a lost commit can wait
    // until the server has let it go. A dry run commits nothing.
    std::optional<std::int64_t> attachment;
    if (!options.dryRun && !data::isLocalLocation(dm.conx.param(u"Database"))) {
        try {
            attachment = attachmentId(*transaction);
        } catch (const std::exception& e) {
            if (platform::interruptRequested()) {
                result.interruptedBy = stopSignal(platform::interruptSignal());
                return;
            }
            result.message = "cannot start the conversion: " + errorText(e);
            return;
        }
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
            result.failureStage = FailureStage::Check;
            result.databaseCode = databaseCodeOf(e);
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

    // Made inside the run's failure handling (reading the product codes may fail), and seen by
    // it: a failure once the commit began is looked into on a new connection.
    std::optional<RunObserver> observer;
    try {
        observer.emplace(progress, outputs, result, options.dryRun,
                         outputs.changeMap ? readProductCodes(*transaction) : ProductCodeTable());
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
            *transaction, *observer,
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
        result.failureStage = FailureStage::Report;
        result.summary = e.summary();
        result.reportRows.reset();
        result.report = Spool();
        result.message = "the conversion is committed, but the duplicate description "
                         "report failed: " +
                         errorText(e);
    } catch (const platform::Interrupted& e) {
        progress.finish();
        if (observer && observer->commitBegan()) {
            // A stop cancels nothing once the commit began: the commit itself failed.
            settleLostCommit(result.target, attachment, *observer, e.what(), result);
            keepUndoRecordOfACommit(result);
            return;
        }
        // Before the commit: the sequence has rolled back.
        dropUndoRecord(result);
        result.interruptedBy = stopSignal(e.signal());
        result.outcome = Outcome::Failed;
        dropRunOutputs(result);
    } catch (const std::exception& e) {
        progress.finish();
        if (observer && observer->commitBegan()) {
            settleLostCommit(result.target, attachment, *observer, errorText(e), result);
            keepUndoRecordOfACommit(result);
            return;
        }
        dropUndoRecord(result);
        result.outcome = Outcome::Failed;
        result.failureStage = FailureStage::Conversion;
        result.databaseCode = databaseCodeOf(e);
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

std::intptr_t databaseCodeOf(const std::exception& e) {
    const auto* failure = dynamic_cast<const data::EDatabaseError*>(&e);
    return failure ? failure->errorCode() : 0;
}

Result convertOne(const Target& target, const Options& options, const RunOutputs& outputs,
                  ProgressDisplay& progress) {
    Result result;
    result.target = target;
    if (auto problem = prepareSpools(result, outputs)) {
        result.message =
            "cannot keep the report and the changes aside: " + *problem + "; nothing was changed";
        return result;
    }
    auto module = std::make_unique<dm_main::Tdm>();
    dm_main::Tdm& dm = *module;
    {
        // A signal also cancels what the connection waits for at that moment (a connect to a
        // server that does not answer, a long read, a wait for a row a till holds), so the stop
        // comes at once rather than when that wait ends. The listener goes before the data
        // module does.
        //
        // Not on the embedded engine: Firebird 3.0.11 crashed inside the later detach of an
        // embedded attachment that a stop's cancel had reached (parallel runs stopped, about one
        // stop in fifty on a loaded machine). There the stop waits for the statement at hand
        // only: the file is this run's alone (never two runs on one file), so no row of it is
        // held by anybody, and the run looks for the stop at every row.
        std::atomic<bool> cancellable{true};
        const platform::InterruptListener cancel([&dm, &cancellable](int) {
            if (cancellable)
                dm.conx.cancelRunningStatement();
        });
        if (auto failure = connect(dm, target, &result.databaseCode)) {
            if (platform::interruptRequested()) {
                result.interruptedBy = stopSignal(platform::interruptSignal());
            } else {
                result.failureStage = FailureStage::Connection;
                result.message = *failure;
            }
        } else {
            cancellable = !data::isLocalLocation(dm.conx.param(u"Database"));
            if (target.current)
                result.target.server = dm._remDataFile;
            runSequence(dm, options, outputs, progress, result);
        }
    }

    try {
        dm_main::destroyDataModule(module);
    } catch (const std::exception& e) {
        // The outcome stands: the transaction has ended either way.
        if (!result.message.empty())
            result.message += "\n";
        result.message += "closing the connection failed: " + errorText(e);
        if (result.failureStage == FailureStage::None)
            result.failureStage = FailureStage::Closing;
    }
    return result;
}

} // namespace convert

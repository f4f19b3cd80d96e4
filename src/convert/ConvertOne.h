#pragma once

#include "convert/ChangeMap.h"
#include "convert/ConvertOptions.h"
#include "convert/ConvertReport.h"
#include "convert/ConvertTargets.h"
#include "convert/Output.h"
#include "convert/Progress.h"
#include "convert/SafetyFiles.h"
#include "convert/Spool.h"

#include "engine/ConversionRun.h"
#include "engine/DuplicateReport.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// One database's conversion (or preview) as the converter runs it.
namespace convert {

enum class Outcome {
    Converted,
    Previewed,
    Failed,
    ReportFailed,
    LeftAlone, // converted before, and no --again
    Duplicate, // the same database as an earlier one of the call: not converted twice
};

// Where a database's run failed, for the summary file: a word that scripts may test.
enum class FailureStage { None, Connection, Transaction, Check, Conversion, Report, Closing };

// What a run writes while it goes, and how.
struct RunOutputs {
    const ReportLayout& report;
    bool verbose = false;   // the changes as lines to show
    bool changeMap = false; // the change map's lines
    char csvSeparator = ',';
    bool changeMapFinalOnly = false; // no lines of pass 1 in the change map
    // What the backup and the undo record must never be written over: the call's databases,
    // settings files and other outputs. Without one, the guard of this database's call alone.
    const OutputGuard* guard = nullptr;
};

struct Result {
    Target target;
    Outcome outcome = Outcome::Failed;
    engine::ConversionSummary summary;
    std::optional<std::size_t> reportRows; // the report's rows, when it was read to its end
    std::string message;
    // Written as the run goes, kept only for a run that ended well: the report's rows as its
    // lines, the --verbose lines, the change map's lines.
    Spool report;
    Spool changes;
    Spool changeMap;
    int interruptedBy = 0;               // the signal that stopped this database's run
    std::optional<SavedFile> backup;     // made before the conversion (--backup-to)
    std::optional<SavedFile> undoRecord; // of the committed conversion (--undo-record)

    // For the night's records (the summary file, the log).
    FailureStage failureStage = FailureStage::None;
    std::intptr_t databaseCode = 0; // the engine's error code of the failure, 0 when none
    std::chrono::system_clock::time_point started{};
    std::chrono::steady_clock::duration duration{};
    // The commit was sent, its answer did not come, and a look afterwards could not tell whether
    // it landed: neither converted nor untouched can be said.
    bool commitUnknown = false;
};

// The engine's error code of a database failure (0 for any other failure).
std::intptr_t databaseCodeOf(const std::exception& e);

// Connects, leaves a database converted before alone (unless --again), then runs the whole
// sequence in one transaction: committed, or rolled back for a dry run and on any failure. The
// outcome and its message say which; nothing throws.
Result convertOne(const Target& target, const Options& options, const RunOutputs& outputs,
                  ProgressDisplay& progress);

} // namespace convert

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
};

// What a run writes while it goes, and how.
struct RunOutputs {
    const ReportLayout& report;
    bool verbose = false;   // the changes as lines to show
    bool changeMap = false; // the change map's lines
    char csvSeparator = ',';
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
};

// Connects, leaves a database converted before alone (unless --again), then runs the whole
// sequence in one transaction: committed, or rolled back for a dry run and on any failure. The
// outcome and its message say which; nothing throws.
Result convertOne(const Target& target, const Options& options, const RunOutputs& outputs,
                  ProgressDisplay& progress);

} // namespace convert

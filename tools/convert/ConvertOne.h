#pragma once

#include "ChangeMap.h"
#include "ConvertOptions.h"
#include "ConvertTargets.h"
#include "Progress.h"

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

struct Result {
    Target target;
    Outcome outcome = Outcome::Failed;
    engine::ConversionSummary summary;
    std::optional<std::vector<engine::DuplicateRow>> rows;
    std::string message;
    std::vector<std::string> changes; // --verbose: the changes as lines to show
    std::vector<Change> changeMap;    // --changes: every change of a run that ended well
    int interruptedBy = 0;            // the signal that stopped this database's run
};

// Connects, leaves a database converted before alone (unless --again), then runs the whole
// sequence in one transaction: committed, or rolled back for a dry run and on any failure. The
// outcome and its message say which; nothing throws.
Result convertOne(const Target& target, const Options& options, ProgressDisplay& progress);

} // namespace convert

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// The floor a conversion is measured against: the statements a correct run executes, each
// prepared once, straight through the client library, with no logic of the run's own. Which
// groups are renumbered and which keys change comes from a plan recorded beforehand (see
// writePlan); the report's statement is fetched to the end without keeping rows.
struct ReplayCounts {
    int64_t statements = 0; // executions and cursor opens
    int64_t rowsFetched = 0;
    int64_t reportRows = 0;
};
ReplayCounts replayRun(const std::string& location, const std::filesystem::path& plan);

// The plan file: "G group newNumber" before a renumbered group's keys, "K oldKey<TAB>newKey"
// for each re-keyed button, in the order the run makes the changes.
std::string planGroupLine(int32_t group, int32_t newNumber);
std::string planKeyLine(const std::u16string& oldKey, const std::u16string& newKey);

// A digest of every row of the tables a conversion changes, computed by the server: two runs
// that leave the same rows give the same text.
std::string fingerprint(const std::string& location);

} // namespace bench

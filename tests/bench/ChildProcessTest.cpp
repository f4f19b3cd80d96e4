#include "ChildProcess.h"

#include "support/FileText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using testsupport::readFile;

bench::ProcessCall shell(const std::string& script, const testsupport::TempDir& folder) {
    return {"/bin/sh", {"-c", script}, {}, folder / "out", folder / "err"};
}

TEST(ChildProcess, RunsTheProgramWithItsStreamsAndExitCode) {
    testsupport::TempDir folder("vellicor-child");
    // Standard input is empty: cat ends at once.
    const auto usage = bench::runProcess(shell("cat; echo out; echo err >&2; exit 3", folder));
    EXPECT_EQ(usage.exitCode, 3);
    EXPECT_EQ(readFile(folder / "out"), "out\n");
    EXPECT_EQ(readFile(folder / "err"), "err\n");
    EXPECT_GT(usage.wall, 0);
}

TEST(ChildProcess, SetsTheCallsVariablesAndKeepsTheRestOfTheEnvironment) {
    testsupport::TempDir folder("vellicor-child");
    auto call = shell(R"(printf '%s|%s' "$VELLICOR_REGISTRY_DIR" "$HOME")", folder);
    call.environment = {{"VELLICOR_REGISTRY_DIR", "/tmp/bench settings"}};
    ASSERT_EQ(bench::runProcess(call).exitCode, 0);
    const char* home = std::getenv("HOME");
    EXPECT_EQ(readFile(folder / "out"), std::string("/tmp/bench settings|") + (home ? home : ""));
}

TEST(ChildProcess, TellsAnEndBySignalAndAProgramThatCannotRun) {
    testsupport::TempDir folder("vellicor-child");
    EXPECT_EQ(bench::runProcess(shell("kill -9 $$", folder)).exitCode, -1);
    EXPECT_THROW(bench::runProcess({folder / "missing", {}, {}, {}, {}}), std::runtime_error);
}

// The peak is the process's own, not the largest of every child so far (which getrusage's
// RUSAGE_CHILDREN would give): a small program after a large one shows a small peak.
TEST(ChildProcess, ReportsEachProcesssOwnPeakMemory) {
    testsupport::TempDir folder("vellicor-child");
    constexpr double kMiB = 1024;
    // dd reads into a buffer of the block's size, so all of it becomes resident.
    const auto large = bench::runProcess(
        {"/bin/dd", {"if=/dev/zero", "of=/dev/null", "bs=64M", "count=1"}, {}, {}, folder / "err"});
    const auto small = bench::runProcess(shell("exit 0", folder));
    ASSERT_EQ(large.exitCode, 0) << readFile(folder / "err");
    EXPECT_GE(large.peakKiB, 64 * kMiB);
    EXPECT_LT(small.peakKiB, 32 * kMiB);
}

} // namespace

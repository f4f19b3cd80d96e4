// The tests' process launcher on the system's own programs: what the started program gets
// (environment, folder, user, signals, where its output goes) and how a failed start is told.

#include "testsupport/ProgramRun.h"
#include "support/TempDir.h"
#include "testsupport/OrdinaryUser.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::Output;
using testsupport::Program;
using testsupport::ProgramOptions;
using testsupport::runProgram;

const char* const kShell = "/bin/sh";

testsupport::ProgramRun shell(const std::string& script, const ProgramOptions& options = {}) {
    return runProgram(kShell, {"-c", script}, options);
}

TEST(ProgramRun, EnvironmentEntriesReplaceInheritedOnesOrStandAlone) {
    testsupport::ScopedEnv inherited("VELLICOR_RUN_PROBE", std::string("inherited"));
    const auto seen = [](const ProgramOptions& options) {
        return shell("echo \"${VELLICOR_RUN_PROBE-unset}|${HOME-unset}\"; env | grep -c "
                     "'^VELLICOR_RUN_PROBE='",
                     options)
            .out;
    };
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "unset";
    EXPECT_EQ(seen({}), "inherited|" + home + "\n1\n");
    // Set over the inherited value, not beside it: the program sees one entry, the new one.
    EXPECT_EQ(seen({.environment = {"VELLICOR_RUN_PROBE=given"}}), "given|" + home + "\n1\n");
    EXPECT_EQ(seen({.environment = {"VELLICOR_RUN_PROBE=given", "PATH=/usr/bin:/bin"},
                    .cleanEnvironment = true}),
              "given|unset\n1\n");
}

TEST(ProgramRun, WorkingFolderExitCodeAndBothOutputs) {
    testsupport::TempDir folder("vellicor-run-folder");
    const auto run = shell("pwd; echo to-err >&2; exit 7", {.workingFolder = folder.path()});
    EXPECT_EQ(run.code, 7);
    EXPECT_EQ(run.out, std::filesystem::canonical(folder.path()).string() + "\n");
    EXPECT_EQ(run.err, "to-err\n");
}

// Standard input is empty and no output is a terminal, unless a terminal is asked for, which
// passes every byte as written (raw mode: no "\r" added before "\n").
TEST(ProgramRun, OutputsGoWhereAsked) {
    const std::string script = "cat; [ -t 1 ] && printf 'terminal\\n' || printf 'file\\n'";
    EXPECT_EQ(shell(script).out, "file\n");
    EXPECT_EQ(shell(script, {.out = Output::terminal()}).out, "terminal\n");
    EXPECT_EQ(shell(script, {.out = Output::discarded()}).out, "");

    testsupport::TempDir folder("vellicor-run-descriptor");
    const auto file = folder / "out.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(shell(script, {.out = Output::descriptor(fd)}).out, "");
    ::close(fd);
    std::ifstream written(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "file\n");
}

// Whatever this process ignores, the program starts with every signal's default handling.
TEST(ProgramRun, SignalsStartWithTheirDefaultHandling) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &before), 0);
    Program sleeper("sleep", {"30"});
    ::sigaction(SIGTERM, &before, nullptr);
    ASSERT_TRUE(sleeper.signal(SIGTERM));
    const auto status = sleeper.waitUntilEnded(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(testsupport::describeStatus(*status), "signal " + std::to_string(SIGTERM));
    EXPECT_FALSE(sleeper.signal(SIGTERM)) << "a signal after the end reports that it came late";
}

TEST(ProgramRun, AHangIsKilledAtTheDeadline) {
    Program sleeper("sleep", {"30"});
    EXPECT_FALSE(sleeper.waitUntilEnded(200ms));
    EXPECT_TRUE(sleeper.ended());
}

TEST(ProgramRun, AProgramThatCannotStartIsAnErrorNamingIt) {
    try {
        Program missing("/nonexistent/vellicor-no-such-program", {});
        FAIL() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(
            e.what(),
            "cannot start /nonexistent/vellicor-no-such-program: No such file or directory");
    }
    EXPECT_THROW(Program("vellicor-no-such-program-on-path", {}), std::runtime_error);
}

TEST(ProgramRun, RunsAsTheOrdinaryUserWithoutGroups) {
    if (!testsupport::canActAsOrdinaryUser())
        GTEST_SKIP() << "only root may start a program as another user";
    const auto user = testsupport::ordinaryUser();
    const auto id = [&](const char* what) { return runProgram("id", {what}, {.user = user}).out; };
    EXPECT_EQ(id("-u"), std::to_string(user.uid) + "\n");
    EXPECT_EQ(id("-g"), std::to_string(user.gid) + "\n");
    EXPECT_EQ(id("-G"), std::to_string(user.gid) + "\n"); // no supplementary groups
}

} // namespace

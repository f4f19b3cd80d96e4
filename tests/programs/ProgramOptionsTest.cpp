// The programs' command lines as their users meet them: every program explains itself on standard
// output and names its version, and a command line it does not take changes nothing.

#include "support/TempDir.h"
#include "testsupport/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::runProgram;
using testsupport::TempDir;

struct Program {
    std::string name; // as installed and as it names itself
    std::string path; // in the build
};

const std::vector<Program> kPrograms = {
    {"vellicor-convert", VELLICOR_CONVERT_EXE}, {"vellicor-shopgen", VELLICOR_SHOPGEN_EXE},
    {"vellicor-bench", VELLICOR_BENCH_EXE},
#ifdef VELLICOR_WINDOW_EXE
    {"vellicor", VELLICOR_WINDOW_EXE},          {"vellicor-render", VELLICOR_RENDER_EXE},
#endif
};

// Help is asked for, not a mistake: standard output, exit 0, and nothing made in the working
// folder (vellicor-render took "--help" for its picture folder). The window needs no display.
TEST(ProgramOptions, HelpGoesToStandardOutputAndMakesNothing) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        TempDir folder("vellicor-help");
        const auto run = runProgram(program.path, {"--help"}, {.workingFolder = folder.path()});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find(program.name), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

TEST(ProgramOptions, VersionIsTheProjectVersion) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        TempDir folder("vellicor-version");
        const auto run = runProgram(program.path, {"--version"}, {.workingFolder = folder.path()});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, program.name + " " + VELLICOR_PROJECT_VERSION + "\n");
        EXPECT_EQ(run.err, "");
    }
}

// The sample shop is always the same shop: a large store's parameters given for it are refused,
// not silently dropped, and no database is made.
TEST(ProgramOptions, ShopGeneratorRefusesLargeStoreParametersForTheSample) {
    struct Case {
        std::vector<std::string> args;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {{"--seed", "7", "shop.fdb"}, "--seed is for --large stores"},
        {{"--sample", "--products", "50", "shop.fdb"}, "--products is for --large stores"},
        {{"--large", "--groups", "2", "--sample", "shop.fdb"}, "--groups is for --large stores"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        TempDir folder("vellicor-shopgen");
        const auto run = runProgram(VELLICOR_SHOPGEN_EXE, c.args, {.workingFolder = folder.path()});
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

TEST(ProgramOptions, ShopGeneratorTakesTheParametersForALargeStore) {
    TempDir folder("vellicor-shopgen");
    const auto run = runProgram(
        VELLICOR_SHOPGEN_EXE,
        {"--large", "--seed", "7", "--groups", "2", "--products", "20", "--tills", "1", "big.fdb"},
        {.workingFolder = folder.path()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("2 groups, 20 products"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(folder / "big.fdb"));
}

#ifdef VELLICOR_RENDER_EXE
// A scene the renderer does not know is a usage error before any folder is made.
TEST(ProgramOptions, RendererRefusesAnUnknownSceneBeforeMakingItsFolder) {
    TempDir folder("vellicor-render");
    const auto run = runProgram(VELLICOR_RENDER_EXE, {"pictures", "no-such-scene"},
                                {.workingFolder = folder.path()});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("no-such-scene"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}
#endif

} // namespace

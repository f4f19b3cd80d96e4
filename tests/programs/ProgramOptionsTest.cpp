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
    {"vellicor-convert", VELLICOR_CONVERT_EXE},
    {"vellicor-shopgen", VELLICOR_SHOPGEN_EXE},
    {"vellicor-bench", VELLICOR_BENCH_EXE},
#ifdef VELLICOR_WINDOW_EXE
    {"vellicor", VELLICOR_WINDOW_EXE},
    {"vellicor-render", VELLICOR_RENDER_EXE},
    {"vellicor-icon", VELLICOR_ICON_EXE},
    {"vellicor-style-images", VELLICOR_STYLE_IMAGES_EXE},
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

// A wrong command line is refused before anything is made, with the option and the value named,
// the help text after the message and exit code 2; numbers are decimal and inside their range.
TEST(ProgramOptions, ShopGeneratorRefusesWrongCommandLinesSayingWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {{"--bogus", "shop.fdb"}, "unknown option --bogus"},
        {{"--large", "--groups"}, "--groups needs a value"},
        {{"--force=yes", "shop.fdb"}, "--force takes no value"},
        {{}, "no database given"},
        {{"one.fdb", "two.fdb"}, "more than one database given"},
        {{"--large", "--groups", "0", "big.fdb"},
         "--groups takes a number from 1 to 2147483647, not \"0\""},
        {{"--large", "--tills", "4x", "big.fdb"}, "--tills takes a number from 1 to"},
        {{"--large", "--products", "0x10", "big.fdb"}, "--products takes a number from 0 to"},
        {{"--large", "--products", "2147483647", "big.fdb"}, "--products takes a number"},
        {{"--large", "--seed", "-1", "big.fdb"}, "--seed takes a number from 0 to 4294967295"},
        {{"--large", "--collide", "1.5", "big.fdb"},
         "--collide takes a share from 0 to 1, not \"1.5\""},
        {{"--large", "--inactive", "nan", "big.fdb"}, "--inactive takes a share from 0 to 1"},
        {{"--large", "--no-barcode", "", "big.fdb"}, "--no-barcode takes a share from 0 to 1"},
        {{"--sample", "--large", "--tills", "2", "shop.fdb"}, "--tills is for --large stores"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        TempDir folder("vellicor-shopgen");
        const auto run = runProgram(VELLICOR_SHOPGEN_EXE, c.args, {.workingFolder = folder.path()});
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.err.starts_with("vellicor-shopgen: " + c.refusal)) << run.err;
        EXPECT_NE(run.err.find("\nusage: vellicor-shopgen"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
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

// What a made store holds, as the generator's first line says it (after the database's path).
std::string madeCounts(const std::string& out) {
    const std::size_t start = out.find(": ");
    return start == std::string::npos ? "" : out.substr(start, out.find('\n') - start);
}

// Values also come after "=", numbers are read in decimal (a leading zero is no octal), and the
// last of --large and --sample decides which store is made.
TEST(ProgramOptions, ShopGeneratorReadsDecimalValuesAndTheLastStoreChoice) {
    TempDir folder("vellicor-shopgen");
    const auto large =
        runProgram(VELLICOR_SHOPGEN_EXE,
                   {"--large", "--groups=010", "--products", "020", "--tills", "1", "big.fdb"},
                   {.workingFolder = folder.path()});
    EXPECT_EQ(large.code, 0) << large.err;
    EXPECT_NE(large.out.find("10 groups, 20 products"), std::string::npos) << large.out;

    const auto sample = runProgram(VELLICOR_SHOPGEN_EXE, {"--large", "--sample", "sample.fdb"},
                                   {.workingFolder = folder.path()});
    const auto plain =
        runProgram(VELLICOR_SHOPGEN_EXE, {"plain.fdb"}, {.workingFolder = folder.path()});
    EXPECT_EQ(sample.code, 0) << sample.err;
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_NE(madeCounts(plain.out), "");
    EXPECT_EQ(madeCounts(sample.out), madeCounts(plain.out));
}

#ifdef VELLICOR_RENDER_EXE
// A scene the renderer does not know is a usage error before any folder is made.
// The tools that draw into a folder took "--help" and "--version" for its name and made it. An
// option is never a folder: an unknown one is a usage error that makes nothing, and a folder
// whose name looks like an option is given after "--".
TEST(ProgramOptions, ImageToolsTakeNoOptionForTheirFolder) {
    for (const char* program : {VELLICOR_ICON_EXE, VELLICOR_STYLE_IMAGES_EXE}) {
        SCOPED_TRACE(program);
        TempDir folder("vellicor-images");
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--bogus"}, {"-x"}, {}, {"one", "two"}}) {
            const auto run = runProgram(program, args, {.workingFolder = folder.path()});
            EXPECT_EQ(run.code, 2) << run.err;
            EXPECT_NE(run.err, "");
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
        const auto run = runProgram(program, {"--", "--help"}, {.workingFolder = folder.path()});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_FALSE(std::filesystem::is_empty(folder.path() / "--help"));
    }
}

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

/*
 * Turns command lines into the benchmark's options and checks the defaults, the accepted values,
 * the refusals and the help and version texts. The tests only parse; none of them measures
 * anything. Each case gets a fresh bench::CommandLine built on the same converter path. An
 * accepted line is judged by the Options that parse returns, while a refused line, --help and
 * --version leave parse as a CLI11 exception. That exception goes to exit of the same CommandLine,
 * which writes the text and gives the program's exit code.
 */
#include "BenchOptions.h"

#include "platform/Version.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

namespace {

// Comes back unchanged as the converter when no --converter is given. A path that is given gets
// checked: the refusals below include one that does not exist.
const std::filesystem::path kConverter = "/opt/vellicor/vellicor-convert";

// The arguments come without a program name. The options are returned by value, so they outlive
// the local CommandLine, and a refused line throws out of here and fails the calling test.
bench::Options parsed(const std::vector<std::string>& args) {
    bench::CommandLine commandLine(kConverter);
    return commandLine.parse(args);
}

TEST(BenchOptions, WithoutArgumentsMeasureTheTableOfStoresAsBefore) {
    const bench::Options o = parsed({});
    EXPECT_EQ(o.stores, std::vector<std::string>{"20k"});
    EXPECT_EQ(o.modes, std::vector<std::string>{"embedded"});
    EXPECT_EQ(o.sides, (std::vector<std::string>{"vellicor", "converter", "replay"}));
    EXPECT_EQ(o.runs, 3);
    // The delay has two defaults, 2 here and 20 for the chain, so the options are asked through
    // one method for each use.
    EXPECT_EQ(o.delayedModeMs(), 2);
    EXPECT_TRUE(o.forcedWrites);
    EXPECT_TRUE(o.folder.empty());
    EXPECT_EQ(o.converter, kConverter);
    EXPECT_TRUE(o.storeCases);
    EXPECT_FALSE(o.chain);
}

TEST(BenchOptions, TakeEveryOptionWithItsMeaning) {
    // Each row checks only the options its arguments bear on.
    struct Case {
        std::vector<std::string> args;
        std::function<void(const bench::Options&)> check;
    };
    const Case cases[] = {
        {{"--stores", "2k,100k", "--modes", "server,delayed", "--runs", "5", "--delay-ms", "7",
          "--folder", "/tmp/stores", "--async-writes"},
         [](const bench::Options& o) {
             EXPECT_EQ(o.stores, (std::vector<std::string>{"2k", "100k"}));
             EXPECT_EQ(o.modes, (std::vector<std::string>{"server", "delayed"}));
             EXPECT_EQ(o.runs, 5);
             EXPECT_EQ(o.delayedModeMs(), 7);
             EXPECT_EQ(o.folder, "/tmp/stores");
             EXPECT_FALSE(o.forcedWrites);
             EXPECT_FALSE(o.chain);
         }},
        {{"--stores", "pictures", "--stores", "sample", "--sides", "converter,replay"},
         [](const bench::Options& o) {
             // A repeated option adds to its list in the order given, with the same result as one
             // comma-separated value.
             EXPECT_EQ(o.stores, (std::vector<std::string>{"pictures", "sample"}));
             EXPECT_EQ(o.sides, (std::vector<std::string>{"converter", "replay"}));
         }},
        // The chain alone, with its own defaults.
        {{"--chain"},
         [](const bench::Options& o) {
             EXPECT_TRUE(o.chain);
             // With --chain alone the table of stores is left out.
             EXPECT_FALSE(o.storeCases);
             EXPECT_EQ(o.chainStores, 20);
             EXPECT_EQ(o.chainJobs, (std::vector<int>{1, 8}));
             EXPECT_EQ(o.chainDelayMs(), 20);
         }},
        {{"--chain", "--chain-stores", "4", "--chain-jobs", "1,2,64", "--delay-ms", "5"},
         [](const bench::Options& o) {
             // The chain's own options and --delay-ms do not bring the table of stores back.
             EXPECT_FALSE(o.storeCases);
             EXPECT_EQ(o.chainStores, 4);
             EXPECT_EQ(o.chainJobs, (std::vector<int>{1, 2, 64}));
             // One --delay-ms replaces both defaults: 5 here instead of 20, and 5 instead of 2
             // below.
             EXPECT_EQ(o.chainDelayMs(), 5);
             EXPECT_EQ(o.delayedModeMs(), 5);
         }},
        // The chain beside the table of stores.
        {{"--chain", "--modes", "delayed"},
         [](const bench::Options& o) {
             EXPECT_TRUE(o.chain);
             // Naming a mode beside --chain asks for the table again, and the stores not named
             // fall back to 20k.
             EXPECT_TRUE(o.storeCases);
             EXPECT_EQ(o.stores, std::vector<std::string>{"20k"});
             EXPECT_EQ(o.delayedModeMs(), 2);
             EXPECT_EQ(o.chainDelayMs(), 20);
         }},
        {{"--converter", "/bin/sh"},
         [](const bench::Options& o) { EXPECT_EQ(o.converter, "/bin/sh"); }},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, which would otherwise show only the line inside the
        // lambda.
        SCOPED_TRACE(testing::PrintToString(c.args));
        c.check(parsed(c.args));
    }
}

// A wrong command line is refused with CLI11's error of its kind, a message naming the option
// and exit code 2.
TEST(BenchOptions, RefuseWrongCommandLinesWithTypedErrors) {
    // The error is held as a type_index because a type_info cannot be copied into a table.
    struct Case {
        std::vector<std::string> args;
        std::type_index error;
        std::string named;
    };
    const std::type_index invalid = typeid(CLI::ValidationError);
    // Some rows sit right at a limit: 65 jobs are refused where 64 pass above. In "20k,3k" and
    // "1,65" one bad item spoils the whole list. The chain's options without --chain are a missing
    // requirement, not a bad value.
    const Case cases[] = {
        {{"--runs", "0"}, invalid, "--runs"},
        {{"--runs", "1001"}, invalid, "--runs"},
        {{"--runs", "three"}, invalid, "--runs"},
        {{"--delay-ms", "-1"}, invalid, "--delay-ms"},
        {{"--stores", "3k"}, invalid, "--stores"},
        {{"--stores", "20k,3k"}, invalid, "--stores"},
        {{"--modes", "fast"}, invalid, "--modes"},
        {{"--sides", "all"}, invalid, "--sides"},
        {{"--converter", "/no/such/vellicor-convert"}, invalid, "--converter"},
        {{"--chain", "--chain-stores", "0"}, invalid, "--chain-stores"},
        {{"--chain", "--chain-jobs", "1,65"}, invalid, "--chain-jobs"},
        {{"--chain-stores", "4"}, typeid(CLI::RequiresError), "--chain-stores"},
        {{"--chain-jobs", "2"}, typeid(CLI::RequiresError), "--chain-jobs"},
        {{"--runs"}, typeid(CLI::ArgumentMismatch), "--runs"},
        {{"--bogus"}, typeid(CLI::ExtrasError), "--bogus"},
        {{"20k"}, typeid(CLI::ExtrasError), "20k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Declared outside the try block because the handler still needs it for exit.
        bench::CommandLine commandLine(kConverter);
        try {
            commandLine.parse(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const CLI::ParseError& error) {
            // The catch is by base class reference, so typeid gives the class really thrown; a
            // class derived from the expected one would not match.
            EXPECT_EQ(std::type_index(typeid(error)), c.error) << error.what();
            std::ostringstream out, err;
            EXPECT_EQ(commandLine.exit(error, out, err), 2);
            // The refusal goes to the error stream alone, so output piped elsewhere stays empty.
            EXPECT_EQ(out.str(), "");
            EXPECT_NE(err.str().find(c.named), std::string::npos) << err.str();
        }
    }
}

TEST(BenchOptions, HelpAndVersionGoToStandardOutput) {
    {
        bench::CommandLine commandLine(kConverter);
        try {
            // A valid option in front shows that help is still given when other arguments are
            // present.
            commandLine.parse({"--runs", "2", "--help"});
            ADD_FAILURE() << "no help";
        } catch (const CLI::CallForHelp& help) {
            std::ostringstream out, err;
            EXPECT_EQ(commandLine.exit(help, out, err), 0);
            // The last two entries, 100k and sample, are values of --stores, so the help must list
            // the stores as well as the options.
            for (const char* option :
                 {"--stores", "--modes", "--sides", "--runs", "--delay-ms", "--folder",
                  "--async-writes", "--converter", "--chain", "--chain-stores", "--chain-jobs",
                  "--help", "--version", "100k", "sample"})
                EXPECT_NE(out.str().find(option), std::string::npos) << option;
            EXPECT_EQ(err.str(), "");
        }
    }
    bench::CommandLine commandLine(kConverter);
    try {
        commandLine.parse({"--version"});
        ADD_FAILURE() << "no version";
    } catch (const CLI::CallForVersion& version) {
        std::ostringstream out, err;
        EXPECT_EQ(commandLine.exit(version, out, err), 0);
        // Compared whole, so any extra line or a missing line end fails.
        EXPECT_EQ(out.str(), std::string("vellicor-bench ") + platform::kVersion + "\n");
    }
}

} // namespace

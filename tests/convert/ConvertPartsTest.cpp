/*
 * Checks the text, option, progress, report and record helpers of the converter by calling them
 * directly and comparing exact strings. Most tests walk a table of inputs and expected results, so
 * a new rule usually means a new row. The progress tests write to a temporary stream and pass in a
 * clock that moves when the test moves it, which makes the number and content of redraws exact.
 * Some tests tie two helpers together: a summary record written by one is read back by the other,
 * and the help text is searched for the exit codes and variable names that the code itself uses.
 */
#include "commandline/CommandLine.h"
#include "convert/ConnectionMessages.h"
#include "convert/ConsoleText.h"
#include "convert/ConvertLog.h"
#include "convert/ConvertOptions.h"
#include "convert/ConvertReport.h"
#include "convert/ConvertTargets.h"
#include "convert/Progress.h"
#include "convert/Spool.h"
#include "convert/SummaryFile.h"
#include "convert/TextWidth.h"

#include "data/DatabaseError.h"
#include "data/EmbeddedEngine.h"
#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "platform/RegHiveFile.h"
#include "platform/RegistryService.h"
#include "suite/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

using convert::Options;
using convert::ProgressDisplay;

// The expected cut is the longest beginning that fits the width. The beer mug takes two columns
// and "beer" with its blank five, seven in all; cut to 3 it keeps the mug and the blank, cut to 1
// it keeps nothing, as half a mug is not allowed. The Gothic letter is four bytes long too but one
// column wide, so width cannot be derived from the byte count.
TEST(ConsoleText, ColumnsCountCharactersAndCutsKeepThemWhole) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::size_t width;
        std::string cut;
    };
    const Case cases[] = {
        {"", 0, 3, ""},
        {"Drinks", 6, 3, "Dri"},
        {"Drinks", 6, 6, "Drinks"},
        {"Drinks", 6, 0, ""},
        // Two-, three- and four-byte characters are never split; a wide one (an emoji, East
        // Asian script) takes two columns and is never halved.
        {"Caf\xC3\xA9"
         " au lait",
         12, 4, "Caf\xC3\xA9"},
        {"Caf\xC3\xA9"
         " au lait",
         12, 3, "Caf"},
        {"\xE2\x82\xAC"
         "5",
         2, 1, "\xE2\x82\xAC"},
        {"\xF0\x9F\x8D\xBA beer", 7, 3, "\xF0\x9F\x8D\xBA "},
        {"\xF0\x9F\x8D\xBA beer", 7, 1, ""},
        {"\xF0\x90\x8D\x88 x", 3, 2, "\xF0\x90\x8D\x88 "}, // a Gothic letter: one column
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert::columns(c.text), c.columns) << c.text;
        EXPECT_EQ(convert::cutToColumns(c.text, c.width), c.cut) << c.text << " to " << c.width;
    }
    // Padding counts columns, not bytes: the word is five bytes but four columns, so two blanks
    // are added to reach 6.
    EXPECT_EQ(convert::pad("Caf\xC3\xA9", 6), "Caf\xC3\xA9  ");
    // The literal is split because 5 is a hex digit and would otherwise be read as part of the
    // \xAC escape. The third argument puts the blanks in front: the text is two columns wide, so
    // two blanks make four.
    EXPECT_EQ(convert::pad("\xE2\x82\xAC"
                           "5",
                           4, true),
              "  \xE2\x82\xAC"
              "5");
}

// Windows' standard output: every line end CR LF once, whether the text brought its CR or not,
// also when a CR and its LF come in two writes.
TEST(ConsoleText, WindowsLineEndsGiveEachLoneLfItsCrOnce) {
    struct Case {
        std::string text;
        // Tells whether the write before this one ended in a CR. It matters for the first
        // character alone: a leading LF then finds its CR already written, while the LF in "x\n"
        // comes after another character and still needs one.
        bool afterCr;
        std::string written;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", false, "a\r\nb\r\n"},
        {"a\nb\n", false, "a\r\nb\r\n"},
        {"\n\n", false, "\r\n\r\n"},
        {"\n", true, "\n"},
        {"x\n", true, "x\r\n"},
        {"\r\r\n", false, "\r\r\n"},
        {"bar\rnext", false, "bar\rnext"},
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert::withCrBeforeLf(c.text, c.afterCr), c.written) << c.text;
}

// Two rules work together. A field is quoted when it holds the separator, a quote, a CR or an LF,
// with inner quotes doubled. A field that begins like a formula also gets an apostrophe and is
// quoted even when nothing else asks for it, as "+1" shows. The second rule looks at the start, so
// "a=b-c+d@e" and " =1" pass unchanged.
TEST(ConvertCsv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"COLA", "COLA"},
        {"", ""},
        {" leading and trailing ", " leading and trailing "}, // blanks belong to the field
        {"Crisps, salted", "\"Crisps, salted\""},
        {"12\" pizza", "\"12\"\" pizza\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"line\nfeed", "\"line\nfeed\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"Caf\xc3\xa9 cr\xc3\xa8me", "Caf\xc3\xa9 cr\xc3\xa8me"}, // UTF-8 as it is
        {"semi;colon", "semi;colon"},
        // What a spreadsheet would take for a formula stays text.
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "\"'+1\""},
        {"-5 off", "\"'-5 off\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"=", "\"'=\""},
        {"a=b-c+d@e", "a=b-c+d@e"},
        {" =1", " =1"},
        // A spreadsheet skips a leading tab or carriage return before it looks for a formula.
        {"\t=1+1", "\"'\t=1+1\""},
        {"\r=1+1", "\"'\r=1+1\""},
        {"a\tb", "a\tb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert::csvField(c.in), c.out) << c.in;

    // With the semicolon as separator, the semicolon is quoted and the comma is not.
    EXPECT_EQ(convert::csvField("semi;colon", ';'), "\"semi;colon\"");
    // The comma is an ordinary character once the separator is another one, so quoting must follow
    // the separator passed in and not a fixed set.
    EXPECT_EQ(convert::csvField("Crisps, salted", ';'), "Crisps, salted");
    // Both rules hold at once here: the apostrophe goes inside the quotes, in front of the equals
    // sign.
    EXPECT_EQ(convert::csvField("=1;2", ';'), "\"'=1;2\"");
}

TEST(ConvertCsv, HeaderRowRecordsAndDatabaseColumn) {
    // A row is given as department, number, product name and POS description, and the report
    // prints these in the reverse order. The first database name holds a comma, to show that the
    // database column is quoted like any field.
    const std::vector<convert::DatabaseReport> reports = {
        {"SHOP,1", {{u"Snacks", 7, u"Crisps \"big\"", u"CRISPS"}}},
        {"SHOP2", {}},
        {"SHOP3", {{u"Drinks", -3, u"Cola", u"COLA"}, {u"Drinks", 0, u"", u""}}},
    };
    // SHOP2 has no rows and so adds no line. The row with two empty names still gives one,
    // ",,0,Drinks". The number -3 is written bare: the apostrophe that guards text beginning with
    // a minus must not reach the SKU column, or it would no longer read as a number.
    EXPECT_EQ(convert::csvReport(reports, false), "POS Description,Product Name,SKU,Department\r\n"
                                                  "CRISPS,\"Crisps \"\"big\"\"\",7,Snacks\r\n"
                                                  "COLA,Cola,-3,Drinks\r\n"
                                                  ",,0,Drinks\r\n");
    EXPECT_EQ(convert::csvReport(reports, true),
              "Database,POS Description,Product Name,SKU,Department\r\n"
              "\"SHOP,1\",CRISPS,\"Crisps \"\"big\"\"\",7,Snacks\r\n"
              "SHOP3,COLA,Cola,-3,Drinks\r\n"
              "SHOP3,,,0,Drinks\r\n");
    // With no reports at all the header row is still written, so a reader of the CSV finds its
    // columns even when there was nothing to tell. The text report differs: without rows it is
    // empty.
    EXPECT_EQ(convert::csvReport({}, false), "POS Description,Product Name,SKU,Department\r\n");
}

TEST(ConvertTextReport, TitlesOnlyDatabasesWithRows) {
    const engine::DuplicateRow row{u"Drinks", 1, u"Cola", u"COLA"};
    const std::string table = "POS Description";
    const std::string one = convert::textReport({{"A", {row}}}, false);
    EXPECT_TRUE(one.starts_with(table)) << one;
    EXPECT_EQ(convert::textReport({{"A", {}}}, false), "");
    // The flag asks for a title above each table. B has no rows and so gets neither title nor
    // table, and the blank line before "Database C" shows that a section is set off from the one
    // before it.
    const std::string several = convert::textReport({{"A", {row}}, {"B", {}}, {"C", {row}}}, true);
    EXPECT_TRUE(several.starts_with("Database A\r\n" + table)) << several;
    EXPECT_NE(several.find("\r\n\r\nDatabase C\r\n" + table), std::string::npos) << several;
    EXPECT_EQ(several.find("Database B"), std::string::npos);
}

TEST(ConvertOptions, CommandLines) {
    // A value may follow its option as the next argument or after an equals sign, and short and
    // long names mix freely. The flags that were not given are checked as well, since a parser
    // that sets too much would otherwise go unnoticed.
    const Options a = convert::parseArguments({"--database", "shop1", "--backup-done", "-v",
                                               "--report=out.csv", "--report-format", "csv"});
    EXPECT_EQ(a.target, Options::Target::Named);
    EXPECT_EQ(a.databaseName, "shop1");
    EXPECT_TRUE(a.backupDone && a.verbose && !a.dryRun && !a.quiet);
    EXPECT_EQ(a.reportFile, "out.csv");
    EXPECT_EQ(a.reportFormat, convert::ReportFormat::Csv);

    const Options b = convert::parseArguments({"--location=host/3051:/srv/x.fdb", "-n", "-q"});
    EXPECT_EQ(b.target, Options::Target::Location);
    EXPECT_EQ(b.location, "host/3051:/srv/x.fdb");
    EXPECT_TRUE(b.dryRun && b.quiet);

    // An empty command line is valid and selects the current database; no target option is needed.
    EXPECT_EQ(convert::parseArguments({}).target, Options::Target::Current);
    EXPECT_EQ(convert::parseArguments({"--all", "--dry-run"}).target, Options::Target::All);
    EXPECT_TRUE(convert::parseArguments({"--list"}).list);
    // Without --jobs the count is 1, so databases are converted one after another unless more is
    // asked for. The value 64 below is the highest accepted; 65 is refused in the next test.
    EXPECT_EQ(convert::parseArguments({"--all", "--dry-run"}).jobs, 1);
    EXPECT_EQ(convert::parseArguments({"--all", "-n", "--jobs", "8"}).jobs, 8);
    EXPECT_EQ(convert::parseArguments({"--all", "-n", "--jobs=64"}).jobs, 64);
    EXPECT_EQ(convert::parseArguments({"--all", "-n", "-j", "010"}).jobs, 10); // decimal, not octal
}

TEST(ConvertOptions, WrongCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> args;
        // A part of the expected message, looked up anywhere in the text, so the wording around it
        // may change without touching the table.
        std::string message;
    };
    // The table covers unknown options, missing and unusable values, options that exclude each
    // other and options that need another one. In the row with "-3" the argument after --jobs is
    // taken as its value although it begins with a dash, so the complaint is about the range and
    // not about an unknown option.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--database"}, "--database needs a value"},
        {{"--database", ""}, "not a database name"},
        {{"--database", "LIST\\SHOP"}, "not a database name"},
        {{"--report-format", "xml"}, "unknown report format \"xml\""},
        {{"--all", "--database", "X"}, "exclude each other"},
        {{"--location", "a.fdb", "--all"}, "exclude each other"},
        {{"--list", "--dry-run"}, "--list takes no other options"},
        {{"--list", "--all"}, "--list takes no other options"},
        {{"--dry-run=yes"}, "--dry-run takes no value"},
        {{"shop.fdb"}, "unexpected argument \"shop.fdb\""},
        {{"--all", "--jobs", "0"}, "--jobs takes a number from 1 to 64, not \"0\""},
        {{"--all", "--jobs", "65"}, "from 1 to 64"},
        {{"--all", "--jobs", "4x"}, "from 1 to 64"},
        {{"--all", "--jobs", "-3"}, "from 1 to 64"},
        {{"--all", "--jobs"}, "--jobs needs a value"},
        {{"--jobs", "2"}, "it goes with --all"},
        {{"--database", "X", "--jobs", "2"}, "it goes with --all"},
        {{"--failed-in", "s.jsonl", "--all"}, "exclude each other"},
        {{"--databases-from", ""}, "--databases-from needs a file name"},
        {{"-n", "--changes-level", "final"}, "it goes with --changes FILE"},
        {{"-n", "--changes", "c.csv", "--changes-level", "some"}, "unknown change map level"},
        {{"--report-format", "xlsx"}, "unknown report format \"xlsx\" (text or csv)"},
        {{"-n", "--summary", "-"}, "--summary takes a file"},
    };
    for (const auto& c : cases) {
        try {
            convert::parseArguments(c.args);
            // Reached when the parser accepts the line. Without it a wrong command line that
            // throws nothing would pass silently. It does not end the test, so the remaining rows
            // still run.
            ADD_FAILURE() << "accepted: " << c.args[0];
        } catch (const convert::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A selection of the list, in the order given; names of formats and levels in any letter case.
TEST(ConvertOptions, SelectionsAndRecords) {
    // Repeating --database builds a list, and its order is that of the command line, letter case
    // included. Two names are enough for --jobs to be allowed, whereas one name with --jobs is
    // refused in the table of wrong lines.
    const Options two = convert::parseArguments(
        {"--database", "SHOP2", "--database=shop1", "--backup-done", "-j", "2"});
    EXPECT_EQ(two.target, Options::Target::Named);
    EXPECT_EQ(two.databaseNames, (std::vector<std::string>{"SHOP2", "shop1"}));
    EXPECT_TRUE(two.several());
    EXPECT_EQ(two.jobs, 2);
    EXPECT_FALSE(convert::parseArguments({"--database", "SHOP2", "-n"}).several());

    // The same file may serve as the source of the failures and as the summary to write, which is
    // how a re-run continues a night's record. The selection counts as several databases from the
    // option alone, whatever number of names the file turns out to hold.
    const Options rerun = convert::parseArguments(
        {"--failed-in", "night.jsonl", "--summary", "night.jsonl", "--backup-done", "--changes",
         "c.csv", "--changes-level", "FINAL", "--log", "night.log"});
    EXPECT_EQ(rerun.target, Options::Target::Named);
    EXPECT_EQ(rerun.failedInFile, "night.jsonl");
    EXPECT_EQ(rerun.summaryFile, "night.jsonl");
    EXPECT_EQ(rerun.logFile, "night.log");
    EXPECT_TRUE(rerun.changesFinalOnly && rerun.several());
    EXPECT_EQ(convert::parseArguments({"--databases-from", "list.txt", "-n"}).databasesFromFile,
              "list.txt");

    // The reading of format names must not depend on letter case; the level "FINAL" above follows
    // the same rule.
    for (const char* name : {"CSV", "Csv", "csv"})
        EXPECT_EQ(convert::parseArguments({"-n", "--report-format", name}).reportFormat,
                  convert::ReportFormat::Csv);
    EXPECT_EQ(convert::parseArguments({"-n", "--report-format", "TEXT"}).reportFormat,
              convert::ReportFormat::Text);
}

TEST(ConvertOptions, MisspeltOptionsGetASuggestion) {
    // A beginning that fits one option leads to that option even if another is nearer by edits:
    // "--backup-d" is two edits from --backup-to and three from --backup-done, yet the latter is
    // suggested. For "--CHANGES=x.csv" the value is left out of the message, and letter case does
    // not count as a difference.
    const std::pair<std::string, std::string> cases[] = {
        {"--chnages", "unknown option --chnages (did you mean --changes?)"},
        {"--backup-d", "unknown option --backup-d (did you mean --backup-done?)"},
        {"--backup", "unknown option --backup"}, // --backup-done and --backup-to begin so
        {"--backupdone", "unknown option --backupdone (did you mean --backup-done?)"},
        {"--dryrun", "unknown option --dryrun (did you mean --dry-run?)"},
        {"--CHANGES=x.csv", "unknown option --CHANGES (did you mean --changes?)"},
        {"--databse", "unknown option --databse (did you mean --database?)"},
        {"--bogus", "unknown option --bogus"},
        {"--x", "unknown option --x"},
    };
    for (const auto& [argument, message] : cases) {
        try {
            convert::parseArguments({argument});
            ADD_FAILURE() << "accepted: " << argument;
        } catch (const convert::UsageError& e) {
            // The whole message is compared, not a part of it. A search for "unknown option
            // --bogus" would also succeed if an unwanted suggestion followed it.
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(CommandLine, EditDistance) {
    // Inserting, removing or replacing a character costs one, and so does swapping two neighbours;
    // letter case is ignored. "kitten" becomes "sitting" with two replacements and one insertion,
    // 3. The pair "ca" and "abc" also gives 3 and not 2, because a swapped pair may not be edited
    // again by putting the b between its letters.
    const std::tuple<std::string, std::string, std::size_t> cases[] = {
        {"", "", 0},
        {"abc", "", 3},
        {"", "abc", 3},
        {"changes", "changes", 0},
        {"chnages", "changes", 1}, // a swap of neighbours is one
        {"CHANGES", "changes", 0},
        {"dryrun", "dry-run", 1},
        {"kitten", "sitting", 3},
        {"report", "repot", 1},
        {"ca", "abc", 3},
    };
    for (const auto& [one, other, distance] : cases) {
        EXPECT_EQ(commandline::editDistance(one, other), distance) << one << " / " << other;
        // The distance must be the same in both directions, so each pair is also measured the
        // other way round.
        EXPECT_EQ(commandline::editDistance(other, one), distance) << other << " / " << one;
    }
    const std::vector<std::string> names = {"--report", "--repeat", "--changes"};
    // One inserted letter leads to --report, while --repeat is two edits away, so the nearer name
    // wins.
    EXPECT_EQ(commandline::closestName("--reprt", names), "--report");
    EXPECT_EQ(commandline::closestName("--repxat", names), "--repeat");
    // Replacing one letter gives --repeat (o by e) or --report (a by r). With two names equally
    // near there is no answer, since a guess could name the wrong option.
    EXPECT_EQ(commandline::closestName("--repoat", names), std::nullopt) << "two are as near";
    EXPECT_EQ(commandline::closestName("--zzzzzzz", names), std::nullopt);
    // Three letters short of --changes, but the beginning of no other name in the list.
    EXPECT_EQ(commandline::closestName("--chan", names), "--changes");
}

// A command line that cannot be run is one of the program's failures, of a kind of its own: no
// handler of the suite's general failures, a database's, the settings' or of a stop takes it.
TEST(ConvertOptions, AUsageErrorIsCaughtByItsOwnNameOrAsAnyFailure) {
    // Held in a lambda because the same failing call is needed twice, once for the exact type and
    // once for the chain of handlers below.
    const auto parseWrongLine = [] { convert::parseArguments({"--bogus"}); };
    EXPECT_THROW(parseWrongLine(), convert::UsageError);
    std::string taken;
    // C++ takes the first handler that fits, so the order is the check itself: platform::Failure
    // has to come last. If UsageError were also derived from one of the types above it, that
    // handler would run and leave its own words in the result. If nothing is thrown, the result
    // stays empty and the comparison fails too.
    try {
        parseWrongLine();
    } catch (const suite::Error&) {
        taken = "the general failure";
    } catch (const data::EDatabaseError&) {
        taken = "a database failure";
    } catch (const platform::RegistryFileError&) {
        taken = "a settings failure";
    } catch (const platform::Interrupted&) {
        taken = "a stop";
    } catch (const platform::Failure& failure) {
        taken = failure.what();
    }
    EXPECT_EQ(taken, "unknown option --bogus");
}

// Each exit code the program returns has its line, by the code's own value; so have the codes of
// a stop, and the examples given for them are 128 plus their signal's number.
TEST(ConvertHelp, DocumentsEveryExitCode) {
    const std::string help = convert::helpText();
    const std::pair<convert::ExitCode, const char*> codes[] = {
        {convert::kExitSuccess, "success"},
        {convert::kExitFailed, "a database failed"},
        {convert::kExitUsage, "usage error"},
        {convert::kExitRefused, "refused"},
        {convert::kExitReportFailed, "converted and committed"},
        {convert::kExitSettings, "the settings cannot be read"},
    };
    for (const auto& [code, words] : codes) {
        // The newline and the two blanks bind the number to the start of a help line, so the same
        // digits elsewhere in the text do not count. Renumbering a code without changing the help
        // makes this search fail.
        const std::string line = "\n  " + std::to_string(code) + "  " + words;
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    EXPECT_NE(help.find("\n  " + std::to_string(convert::kExitInterruptedBase) +
                        " + N  stopped by signal N"),
              std::string::npos);
    const std::pair<int, const char*> stops[] = {
        {SIGINT, " Ctrl+C"}, {SIGTERM, " SIGTERM"}, {SIGHUP, " SIGHUP"}};
    for (const auto& [signal, name] : stops) {
        // For SIGINT, signal 2, this builds "130 Ctrl+C"; for SIGTERM, signal 15, "143 SIGTERM".
        const std::string example = std::to_string(convert::kExitInterruptedBase + signal) + name;
        EXPECT_NE(help.find(example), std::string::npos) << example;
    }
    // Every option is told.
    for (const char* option : {"--database NAME",
                               "--databases-from FILE",
                               "--failed-in SUMMARY",
                               "--location",
                               "--all",
                               "--jobs",
                               "--list",
                               "--backup-done",
                               "--dry-run",
                               "--verbose",
                               "--quiet",
                               "--again",
                               "--changes FILE",
                               "--changes-level",
                               "--report FILE",
                               "--report-format",
                               "--csv-separator",
                               "--csv-bom",
                               "--summary FILE",
                               "--log FILE",
                               "--help",
                               "--version"})
        EXPECT_NE(help.find("  " + std::string(option)), std::string::npos) << option;
}

// Every variable of the environment that the converter reads has its entry in the help's
// Environment block (the manual page's ENVIRONMENT is made from it), by the name the code uses.
TEST(ConvertHelp, DocumentsEveryEnvironmentVariable) {
    const std::string help = convert::helpText();
    const auto block = help.find("\nEnvironment:\n");
    ASSERT_NE(block, std::string::npos);
    // Cuts the block from its heading to the next blank line, so that a variable mentioned
    // elsewhere in the help does not count as documented. If no blank line follows, the length is
    // larger than what is left and substr takes the text to its end.
    const std::string environment = help.substr(block, help.find("\n\n", block + 1) - block);
    for (const std::string& name :
         {std::string("ISC_USER, ISC_PASSWORD"), std::string(platform::hive::kRegistryDirVariable),
          std::string("VELLICOR_LOCK_TIMEOUT"),
          std::string("VELLICOR_CONNECT_TIMEOUT, VELLICOR_ANSWER_TIMEOUT"),
          std::string("VELLICOR_ANSI_CODEPAGE"), std::string("VELLICOR_FBCLIENT"),
          std::string(data::kEngineLockVariable), std::string("TMPDIR"),
          std::string("XDG_STATE_HOME, XDG_CONFIG_HOME")}) {
        const auto at = environment.find("\n  " + name);
        // Must end the test on failure, because the next line computes an index from this
        // position.
        ASSERT_NE(at, std::string::npos) << name;
        // The match begins at the newline, so 3 skips it and the two blanks, and the name's length
        // leads to the character right behind it. That has to be a blank or a newline; otherwise a
        // longer name that merely begins the same would pass as this one.
        const char after = environment[at + 3 + name.size()];
        EXPECT_TRUE(after == ' ' || after == '\n') << name;
    }
}

TEST(ConvertProgress, TerminalTextShowsControlCharactersAsQuestionMarks) {
    // UTF-16 goes in and UTF-8 comes out. CR and LF are replaced as well, one question mark each,
    // since this form is for names shown inside a single line. The escape character is replaced
    // but the "[2J" behind it stays, harmless as plain text.
    EXPECT_EQ(convert::terminalText(u"a\r\nb\x1b[2Jc\u00e9"), "a??b?[2Jc\xc3\xa9");
}

TEST(ConvertProgress, TerminalLinesKeepLineEndsAndShowOtherControlCharacters) {
    // A CR stays where an LF follows it; a lone one would send the cursor back over text already
    // shown, so it is replaced, and so is a tab. The control character in the last row is two
    // bytes in UTF-8 but gives one question mark, which means that characters are examined and not
    // bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain\r\n", "plain\r\n"},
        {"a\nb", "a\nb"},
        {"\x1b[2Jclear\r\nbell\x07\r\n", "?[2Jclear\r\nbell?\r\n"},
        {"lone\rreturn\ttab\r\n", "lone?return?tab\r\n"},
        {"C1 \xc2\x9b"
         "31m caf\xc3\xa9\n",
         "C1 ?31m caf\xc3\xa9\n"}, // a C1 escape in UTF-8
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(convert::terminalLines(in), out) << in;
}

// Progress into a temporary file, read back whole.
struct Capture {
    // The stream is open for both writing and reading, and the system removes the file when it is
    // closed.
    Capture() : stream(std::tmpfile()) {}
    ~Capture() { std::fclose(stream); }
    std::string text() {
        // A stream used for both directions has to be flushed or repositioned between writing and
        // reading. The rewind also makes the result start at the first byte written.
        std::fflush(stream);
        std::rewind(stream);
        std::string out;
        // Kept as an int, since EOF lies outside the range of byte values; stored in a char, a
        // byte 0xFF could be taken for the end.
        for (int c; (c = std::fgetc(stream)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }
    std::FILE* stream;
};

TEST(ConvertProgress, BarIsRedrawnInPlaceAtMostFifteenTimesASecond) {
    // Declared before the display that writes to it, so it is destroyed after it and the stream
    // stays open as long as the display exists.
    Capture out;
    auto now = std::chrono::steady_clock::time_point{};
    // The clock is a lambda that holds the variable by reference, so time stands still until the
    // test adds to it. No sleeping is needed, and the number of redraws does not depend on the
    // speed of the machine.
    ProgressDisplay bar(out.stream, ProgressDisplay::Mode::Bar, 60, [&] { return now; });
    bar.group(1, 2, u"Drinks");
    for (int i = 1; i <= 1000; ++i)
        bar.product(i % 10, 1000, u"x");
    EXPECT_EQ(bar.redraws(), 1); // the first text at once, the rest waits for the interval
    now += ProgressDisplay::kRedrawInterval;
    // Half of the first of two groups is a quarter of the whole: 25%, shown as 5 of the 20 marks.
    bar.product(500, 1000, u"Cola");
    EXPECT_EQ(bar.redraws(), 2);
    now += std::chrono::milliseconds(10);
    bar.group(2, 2, u"Snacks \x1b[31mred");
    // Ten milliseconds are less than the redraw interval, so the change of group is held back.
    // Finishing then clears the line without drawing it.
    EXPECT_EQ(bar.redraws(), 2);
    bar.finish();

    // The second drawing fills its room exactly: 22 columns for the bar, 5 for the percentage, 30
    // for the group and 2 for the blank and the stroke make 59, so whatever would follow is cut
    // off.
    const std::string text = out.text();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "the bar never starts a new line";
    EXPECT_TRUE(text.starts_with("\r[--------------------]   0% Converting Group 1/2 (Drinks)"))
        << text;
    // Cut to the 60 columns with one to spare, so that the line never wraps.
    EXPECT_NE(text.find("\r[#####---------------]  25% Converting Group 1/2 (Drinks) |\x1b[K"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\r\x1b[K")) << "finish clears the line";
    // Every drawn line fits.
    std::size_t start = 0;
    // A drawn line runs from a CR to the next clearing sequence, and the difference less one is
    // its length. Bytes equal columns here because the drawn text is plain ASCII. Were a clearing
    // sequence missing, the length would become huge and the check would fail.
    while ((start = text.find('\r', start)) != std::string::npos) {
        const std::size_t end = text.find("\x1b[K", start);
        EXPECT_LE(end - start - 1, 59u);
        start = end;
    }
}

TEST(ConvertProgress, PlainLinesOneForEachGroupAndNothingWhenQuiet) {
    Capture lines;
    ProgressDisplay plain(lines.stream, ProgressDisplay::Mode::Lines, 80);
    plain.setLabel("SHOP1");
    plain.repeatedKeyRows(5);
    plain.group(1, 2, u"Drinks");
    plain.product(1, 1, u"Cola");
    plain.group(2, 2, u"Line\nbreak");
    plain.finish();
    // Repeated rows, single products and the finish write nothing in this mode. The line break
    // inside the second name becomes a question mark, so one group stays one line in a log file.
    EXPECT_EQ(lines.text(), "SHOP1: Converting Group 1/2 (Drinks)\n"
                            "SHOP1: Converting Group 2/2 (Line?break)\n");

    Capture quiet;
    ProgressDisplay off(quiet.stream, ProgressDisplay::Mode::Off, 80);
    off.group(1, 1, u"Drinks");
    off.product(1, 1, u"Cola");
    off.finish();
    EXPECT_EQ(quiet.text(), "");
    // Quiet wins over the kind of stream. The temporary file is no terminal, so without quiet the
    // plain lines are chosen and no cursor movements end up in a file.
    EXPECT_EQ(ProgressDisplay::modeFor(quiet.stream, true), ProgressDisplay::Mode::Off);
    EXPECT_EQ(ProgressDisplay::modeFor(quiet.stream, false), ProgressDisplay::Mode::Lines);
}

TEST(ConvertProgress, TheBoardRedrawsItsLinesInPlace) {
    // The number is how many rows were drawn last time, the list what to draw now. With none drawn
    // before, a CR is enough; otherwise the cursor first goes up by that many rows. From 3 rows to
    // 1, two rows are cleared and the cursor goes up 1; when a single row is cleared it is already
    // in place and no move follows.
    const std::pair<std::pair<int, std::vector<std::string>>, std::string> cases[] = {
        {{0, {}}, "\r"},
        {{0, {"A [#---] 5%"}}, "\rA [#---] 5%\x1b[K\n"},
        {{2, {"A", "B"}}, "\x1b[2FA\x1b[K\nB\x1b[K\n"},
        // Lines gone: each cleared on its own, the cursor back on the first of them (never a
        // clear to the end of the screen, which tmux keeps in its scrollback from the top).
        {{3, {"B"}}, "\x1b[3FB\x1b[K\n\x1b[2K\x1b[E\x1b[2K\x1b[1F"},
        {{2, {}}, "\x1b[2F\x1b[2K\x1b[E\x1b[2K\x1b[1F"},
        {{1, {}}, "\x1b[1F\x1b[2K"},
    };
    for (const auto& [input, text] : cases)
        EXPECT_EQ(convert::ProgressBoard::redrawText(input.first, input.second), text);
}

TEST(ConvertProgress, BoardLinesOfSeveralRunsAndMessagesWrittenAboveThem) {
    Capture out;
    auto now = std::chrono::steady_clock::time_point{};
    const auto clock = [&] { return now; };
    convert::ProgressBoard board(
        out.stream, 3,
        [] {
            return convert::TerminalSize{24, 80};
        },
        clock);
    // The returned numbers name the rows for later updates and removal. Adding a database draws
    // nothing yet; the first drawing comes with the first progress report and shows both.
    const int first = board.add("SHOP1"), second = board.add("SHOP2");
    ProgressDisplay a(board, first, 80, clock);
    ProgressDisplay b(board, second, 80, clock);
    a.setLabel("SHOP1");
    b.setLabel("SHOP2");
    a.group(1, 2, u"Drinks");
    now += convert::ProgressBoard::kBoardInterval;
    b.group(2, 2, u"Snacks");
    // Sooner than the board's interval after a redraw: drawn with the next one.
    board.update(second, "SHOP2 soon");
    // Replaces the text given just before while that still waits to be drawn, so "SHOP2 soon"
    // never reaches the terminal.
    board.update(second, "SHOP2 [##########----------]  50% Converting Group 2/2 (Snacks)");
    // The callback writes straight to the stream. The board has to clear its rows first and draw
    // them again afterwards, or the message would land in the middle of them.
    board.writeAbove([&] { std::fputs("SHOP3: left alone\n", out.stream); });
    now += std::chrono::seconds(4);
    board.finished(true, "SHOP4: FAILED in 4.0 s");
    board.remove(first);
    EXPECT_EQ(board.add("SHOP5"), first) << "a free line is taken again";

    const std::string text = out.text();
    const std::string one = "SHOP1 [--------------------]   0% Converting Group 1/2 (Drinks)";
    const std::string two = "SHOP2 [##########----------]  50% Converting Group 2/2 (Snacks)";
    const std::string none = "0 of 3 done, 0 failed, 0.0 s\x1b[K\n";
    const std::string soon = "0 of 3 done, 0 failed, 0.1 s\x1b[K\n";
    // One database took 4.1 seconds, the 4 seconds added to the board's interval; with two left,
    // the estimate is twice that, 8.2 seconds.
    const std::string later = "1 of 3 done, 1 failed, 4.1 s, about 8.2 s left\x1b[K\n";
    // Up three rows, clear each of them, then up two, which leaves the cursor on the first cleared
    // row, where the message goes.
    const std::string cleared = "\x1b[3F\x1b[2K\x1b[E\x1b[2K\x1b[E\x1b[2K\x1b[2F";
    const std::vector<std::string> steps = {
        // The first line, and the second database before its first answer.
        "\r" + one + "\x1b[K\nSHOP2: connecting...\x1b[K\n" + none,
        "\x1b[3F" + one + "\x1b[K\n" + two + "\x1b[K\n" + soon, // both
        cleared + "SHOP3: left alone\n",                        // a message above
        "\r" + one + "\x1b[K\n" + two + "\x1b[K\n" + soon,      // drawn again below it
        // A finished database's line above, kept; both silent for 4 s now.
        cleared +
            "SHOP4: FAILED in 4.0 s\n\rwaiting for SHOP1 ... 4 s\x1b[K\n"
            "waiting for SHOP2 ... 4 s\x1b[K\n" +
            later,
        "\x1b[3Fwaiting for SHOP2 ... 4 s\x1b[K\n" + later + "\x1b[2K"}; // one run finished
    // The steps are joined and compared as a whole, so a redraw too many or in the wrong place
    // fails the test as much as a missing one.
    std::string expected;
    for (const auto& step : steps)
        expected += step;
    EXPECT_EQ(text, expected);
}

// The board on terminals of several sizes: it never takes more rows than the terminal has less
// one, nor a line wider than its columns less one; the overall line always comes last.
TEST(ConvertProgress, BoardKeepsToTheTerminal) {
    using convert::BoardJob;
    using std::chrono::seconds;
    std::vector<BoardJob> many;
    // The third member is how long a job has been silent; empty braces mean zero, and then the
    // job's own text is shown.
    for (int i = 1; i <= 64; ++i)
        many.push_back({"SHOP" + std::to_string(i), "SHOP" + std::to_string(i) + " [#---] 5%", {}});
    const std::vector<BoardJob> three(many.begin(), many.begin() + 3);
    const std::vector<BoardJob> wide = {
        {"東京", "東京 [#---] 5% Converting Group 1/2 (飲み物)", {}}};
    struct Case {
        std::vector<BoardJob> jobs;
        convert::TerminalSize size;
        std::vector<std::string> lines;
    };
    // Take 64 jobs on 6 rows: 5 may be used, one goes to the overall line and one to the count of
    // the rest, so three jobs show and 61 are counted. Three jobs on 5 rows just fit and need no
    // such count; on 4 rows one shows and two are counted. The last case has a silent job, whose
    // text gives way to the waiting time, and one without any text yet.
    const Case cases[] = {
        {three, {24, 80}, {"SHOP1 [#---] 5%", "SHOP2 [#---] 5%", "SHOP3 [#---] 5%", "overall"}},
        {many,
         {6, 80},
         {"SHOP1 [#---] 5%", "SHOP2 [#---] 5%", "SHOP3 [#---] 5%", "... and 61 more running",
          "overall"}},
        {three, {5, 80}, {"SHOP1 [#---] 5%", "SHOP2 [#---] 5%", "SHOP3 [#---] 5%", "overall"}},
        {three, {4, 80}, {"SHOP1 [#---] 5%", "... and 2 more running", "overall"}},
        {three, {2, 80}, {"overall"}},
        {three, {1, 80}, {"overall"}},
        {three, {24, 9}, {"SHOP1 [#", "SHOP2 [#", "SHOP3 [#", "overall"}},
        // Cut by display width: a wide character takes two columns and is never halved.
        {wide, {24, 12}, {"東京 [#---]", "overall"}},
        {wide, {24, 5}, {"東京", "over"}},
        {{{"SHOP9", "SHOP9 [#---] 5%", seconds(3)}, {"SHOP8", "", {}}},
         {24, 80},
         {"waiting for SHOP9 ... 3 s", "SHOP8: connecting...", "overall"}},
    };
    for (const auto& c : cases) {
        const auto lines = convert::boardLines(c.jobs, "overall", c.size);
        EXPECT_EQ(lines, c.lines) << c.size.rows << "x" << c.size.columns;
        // At least one line is allowed, because the overall line is kept even on a terminal of a
        // single row.
        EXPECT_LE(lines.size(), static_cast<std::size_t>(std::max(c.size.rows - 1, 1)));
        for (const auto& line : lines)
            EXPECT_LT(convert::displayWidth(line),
                      static_cast<std::size_t>(std::max(c.size.columns, 2)));
    }
}

TEST(ConvertProgress, OverallLineCountsAndEstimates) {
    using std::chrono::seconds;
    // The counts are done, total and failed. With 25 done in 60 seconds, the 75 left take three
    // times as long, hence 3 minutes. With none done there is nothing to reckon from, and with
    // none left nothing to tell, so both of those rows lack an estimate. 4000 seconds are 1 hour,
    // 6 minutes and 40 seconds; from an hour on the seconds are dropped.
    const std::tuple<convert::NightCount, std::chrono::steady_clock::duration, std::string>
        cases[] = {
            {{0, 100, 0}, seconds(3), "0 of 100 done, 0 failed, 3.0 s"},
            {{25, 100, 5},
             seconds(60),
             "25 of 100 done, 5 failed, 1 min 00 s, about 3 min 00 s left"},
            {{100, 100, 5}, seconds(4000), "100 of 100 done, 5 failed, 1 h 06 min"},
        };
    for (const auto& [count, elapsed, line] : cases)
        EXPECT_EQ(convert::overallLine(count, elapsed), line);
}

// Display widths: East Asian wide and fullwidth characters take two columns, combining marks
// none; a table and a list line up by them.
TEST(ConvertText, DisplayWidths) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},         {"SHOP1", 5}, {"Ost Mühle", 9},
        {"東京駅", 6},   {"ｶﾞｿﾘﾝ", 5}, // halfwidth katakana: one each
        {"ＡＢ", 4},                   // fullwidth Latin
        {"서울", 4},                   // Hangul
        {"e\u0301", 1},                // a combining acute accent
        {"a\u200Bb", 2},               // a zero-width space
        {"⛽", 2},                      // an emoji presentation character
        {"\xff", 1},                   // a byte that begins no character
    };
    for (const auto& [text, width] : cases)
        EXPECT_EQ(convert::displayWidth(text), width) << text;
    // Two characters fill four columns, and the fifth stays unused because the third character
    // needs two.
    EXPECT_EQ(convert::cutToWidth("東京駅", 5), "東京");
    EXPECT_EQ(convert::cutToWidth("東京駅", 6), "東京駅");
    // The stroke added behind makes the trailing blanks part of what is compared visibly: four
    // columns of text and two blanks.
    EXPECT_EQ(convert::pad("東京", 6) + "|", "東京  |");
    EXPECT_EQ(convert::pad("東京", 6, true), "  東京");
}

TEST(ConvertMessages, ConnectionFailuresInOneLine) {
    using convert::kFileIoCode;
    using convert::kLoginRefusedCode;
    struct Case {
        std::string message;
        std::vector<std::intptr_t> codes;
        std::string reason;
    };
    // The engine codes choose the wording, not the text. A refused login is replaced by advice
    // that names the user; a file failure keeps just its last line, the system's reason. Any other
    // coded message has its lines joined with "; " and their leading dashes removed, which is why
    // the full stop before the semicolon stays.
    const Case cases[] = {
        {"Your user name and password are not defined. Ask your database administrator to set "
         "up a Firebird login.",
         {kLoginRefusedCode},
         "the server refused the user name or password (user \"SYSDBA\"): set ISC_USER and "
         "ISC_PASSWORD to a user of that server and its password"},
        {"I/O error during \"open\" operation for file \"/srv/orvo/gone.fdb\"\n-Error while "
         "trying to open file\n-No such file or directory",
         {kFileIoCode, 335544734},
         "the database file cannot be opened: No such file or directory"},
        {"Unable to complete network request to host \"shop7\".\n-Failed to establish a "
         "connection.",
         {335544721},
         "Unable to complete network request to host \"shop7\".; Failed to establish a "
         "connection."},
        {"plain", {}, "plain"},
        // This program's own message (no engine code) keeps its lines.
        {"Looked for it here:\n- a.dll: not found\n- b.dll: not found",
         {},
         "Looked for it here:\n- a.dll: not found\n- b.dll: not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert::connectionReason(c.message, c.codes, "SYSDBA"), c.reason);
}

TEST(ConvertSelection, ListFileNames) {
    // Blanks around a name and the CR of a Windows line end are dropped, while a blank inside the
    // name is kept. Empty lines and lines that begin with # give no name, and the last line counts
    // without a line end.
    EXPECT_EQ(convert::namesOfListFile("SHOP1\n  SHOP 2 \r\n\n# closed for works\nSHOP3"),
              (std::vector<std::string>{"SHOP1", "SHOP 2", "SHOP3"}));
    EXPECT_EQ(convert::namesOfListFile(""), std::vector<std::string>{});
}

// A summary's failures: each database's last record decides, so that a re-run appended to the
// night's file takes only what still failed.
TEST(ConvertSelection, FailuresOfASummary) {
    // SHOP3 fails first and is converted by its later record, so it drops out. Stopped and not
    // started databases count as unfinished like failed ones. The doubled backslashes leave JSON
    // escapes in the text for the reader to decode, while the single one in the name is resolved
    // by the compiler. An empty line and a CR before the LF are accepted.
    const std::string night =
        "{\"call\":\"2026-12-19T01:00:00Z\",\"database\":\"SHOP1\",\"outcome\":\"converted\"}\n"
        "{\"call\":\"2026-12-19T01:00:00Z\",\"database\":\"SHOP2\",\"outcome\":\"failed\","
        "\"failure\":\"cannot connect: \\\"x\\\", then \\u00e9\"}\n"
        "{\"database\":\"SHOP3\",\"outcome\":\"failed\",\"duration_s\":1.5}\n"
        "{\"database\":\"Ost M\u00fchle\",\"outcome\":\"stopped\"}\n"
        "{\"database\":\"SHOP5\",\"outcome\":\"not started\"}\n"
        "\n"
        "{\"database\":\"SHOP3\",\"outcome\":\"converted\"}\r\n";
    const convert::Unfinished failed = convert::unfinishedIn(night);
    EXPECT_FALSE(failed.problem) << *failed.problem;
    EXPECT_EQ(failed.databases, (std::vector<std::string>{"SHOP2", "Ost M\u00fchle", "SHOP5"}));
    EXPECT_EQ(convert::unfinishedIn("").databases, std::vector<std::string>{});
    for (const char* broken : {"{\"database\":\"A\"}", "not json", "{\"database\":\"A\",", "[1,2]",
                               "{\"database\":\"A\\uzzzz\",\"outcome\":\"failed\"}"}) {
        const auto read = convert::unfinishedIn(std::string("{\"database\":\"B\",\"outcome\":"
                                                            "\"failed\"}\n") +
                                                broken);
        // Ends the test when no problem was reported, since the next line reads the text of the
        // problem.
        ASSERT_TRUE(read.problem) << broken;
        EXPECT_TRUE(read.problem->starts_with("line 2 ")) << *read.problem;
    }
}

TEST(ConvertSummaryFile, RecordsOfRuns) {
    using namespace std::chrono;
    // The call's time is 01:02:03, and the first run starts a second later, so that the record
    // shows whether the two times are kept apart.
    const auto call = sys_days(year(2026) / 12 / 19) + hours(1) + minutes(2) + seconds(3);
    convert::Result converted;
    converted.target.label = "SHOP1";
    converted.target.server = u"/srv/orvo/shop1.fdb";
    converted.outcome = convert::Outcome::Converted;
    converted.summary.groupsConverted = 5;
    converted.summary.productsRekeyed = 12;
    converted.reportRows = 2;
    converted.started = call + seconds(1);
    converted.duration = milliseconds(12345);
    // Counts that were never set appear as 0, because this database was really worked on, while
    // the failure fields are null. The duration of 12345 milliseconds is written in seconds with
    // three decimals.
    EXPECT_EQ(convert::summaryRecord(converted, call),
              "{\"call\":\"2026-12-19T01:02:03Z\",\"database\":\"SHOP1\",\"location\":\"/srv/"
              "orvo/shop1.fdb\",\"outcome\":\"converted\",\"start\":\"2026-12-19T01:02:04Z\","
              "\"duration_s\":12.345,\"rows_removed\":0,\"keys_kept\":0,\"groups_converted\":5,"
              "\"groups_skipped\":0,\"products_rekeyed\":12,\"products_converted_before\":0,"
              "\"products_repeated\":0,\"report_rows\":2,\"failure_code\":null,\"engine_code\":"
              "null,\"failure\":null}");

    convert::Result failed;
    failed.target.label = "SHOP\"2";
    failed.outcome = convert::Outcome::Failed;
    failed.failureStage = convert::FailureStage::Connection;
    failed.databaseCode = 335544472;
    failed.message = "cannot connect\nat all\x01";
    failed.started = call;
    failed.duration = milliseconds(7);
    // A connection that failed leaves nothing counted, so the counts are null and not 0, which
    // would read as a run that found nothing. The quote, the line break and the control character
    // must be escaped, or the record would no longer be one valid line of JSON. Seven milliseconds
    // keep their zeros: 0.007.
    const std::string record = convert::summaryRecord(failed, call);
    EXPECT_NE(record.find("\"database\":\"SHOP\\\"2\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"duration_s\":0.007,\"rows_removed\":null"), std::string::npos)
        << record;
    EXPECT_NE(record.find("\"failure_code\":\"connection\",\"engine_code\":335544472,"
                          "\"failure\":\"cannot connect\\nat all\\u0001\"}"),
              std::string::npos)
        << record;
    // What the summary says is what --failed-in reads back.
    EXPECT_EQ(
        convert::unfinishedIn(record + "\n" + convert::summaryRecord(converted, call)).databases,
        std::vector<std::string>{"SHOP\"2"});
}

TEST(ConvertLog, DurationsAndLines) {
    using namespace std::chrono;
    // Below a minute the text has tenths, cut from 12.345 to 12.3; from a minute on it has whole
    // seconds, and from an hour on whole minutes. The smaller unit is filled to two digits, as in
    // "1 min 05 s".
    const std::pair<steady_clock::duration, std::string> durations[] = {
        {milliseconds(0), "0.0 s"},  {milliseconds(12345), "12.3 s"},     {seconds(59), "59.0 s"},
        {seconds(65), "1 min 05 s"}, {seconds(3600 + 120), "1 h 02 min"},
    };
    for (const auto& [duration, text] : durations)
        EXPECT_EQ(convert::durationText(duration), text);
    convert::Result r;
    r.target.label = "SHOP3";
    r.outcome = convert::Outcome::Failed;
    r.failureStage = convert::FailureStage::Connection;
    r.message = "cannot connect\nto it";
    r.duration = milliseconds(2100);
    // The line break in the message becomes " / ", so that one database stays one line of the log.
    EXPECT_EQ(convert::logLine(r),
              "SHOP3: failed after 2.1 s [connection]: cannot connect / to it");
    // The stage, message and duration set above are still there, but the line for a duplicate
    // leaves them out: the outcome decides which fields are used.
    r.outcome = convert::Outcome::Duplicate;
    r.target.duplicateOf = "SHOP1";
    EXPECT_EQ(convert::logLine(r), "SHOP3: duplicate of SHOP1, not converted twice");
}

TEST(ConvertSpool, GivesBackWhatWasWrittenInWholeLines) {
    convert::Spool empty;
    EXPECT_TRUE(empty.empty());
    std::string none;
    // The result is a problem if there was one, so false means success. For an empty spool the
    // callback adds no text.
    EXPECT_FALSE(empty.replay([&](std::string_view piece) { none += piece; }));
    EXPECT_EQ(none, "");

    // Lines across the spool's reading pieces, one of them longer than a piece.
    convert::Spool spool;
    std::string written;
    // The lines differ in number and length, so pieces cannot end at line ends by chance, and a
    // lost or doubled part would show in the comparison.
    for (int i = 0; i < 20000; ++i) {
        const std::string line =
            "line " + std::to_string(i) + (i == 7000 ? std::string(70000, 'x') : "") + "\r\n";
        spool.write(line);
        written += line;
    }
    spool.write("no line end");
    written += "no line end";
    // Asked once after the writing. The replay below would prove nothing if the text had not been
    // stored.
    ASSERT_FALSE(spool.error());
    std::string read;
    std::size_t pieces = 0;
    bool wholeLines = true;
    const auto problem = spool.replay([&](std::string_view piece) {
        ++pieces;
        read += piece;
        // The piece was added to the text just before, so equal sizes mean that this is the last
        // one, which alone may lack a line end. Once false, the flag stays false for the rest of
        // the replay.
        wholeLines = wholeLines && (piece.ends_with('\n') || read.size() == written.size());
    });
    EXPECT_FALSE(problem) << *problem;
    EXPECT_EQ(read, written);
    // Makes sure that the text really came in several pieces; in a single one, the check of whole
    // lines would hold without testing anything.
    EXPECT_GT(pieces, 1u);
    EXPECT_TRUE(wholeLines);

    // Moved on, the text goes with it; written after a replay, it follows.
    convert::Spool moved = std::move(spool);
    // The spool is looked at on purpose after the move: it has to be empty and not still point at
    // the text that now belongs to the other one.
    EXPECT_TRUE(spool.empty());
    moved.write("\r\nmore");
    // A replay starts at the beginning again, so the text gathered earlier has to go or it would
    // appear twice. The new piece first completes the line that had no end.
    read.clear();
    EXPECT_FALSE(moved.replay([&](std::string_view piece) { read += piece; }));
    EXPECT_EQ(read, written + "\r\nmore");
}

} // namespace

#include "convert/ConsoleText.h"
#include "convert/ConvertOptions.h"
#include "convert/ConvertReport.h"
#include "convert/Progress.h"
#include "convert/Spool.h"

#include "data/DatabaseError.h"
#include "platform/Failure.h"
#include "platform/Interrupt.h"
#include "platform/RegistryService.h"
#include "suite/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using convert::Options;
using convert::ProgressDisplay;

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
        // Two-, three- and four-byte characters are one column each and are never split.
        {"Caf\xC3\xA9"
         " au lait",
         12, 4, "Caf\xC3\xA9"},
        {"Caf\xC3\xA9"
         " au lait",
         12, 3, "Caf"},
        {"\xE2\x82\xAC"
         "5",
         2, 1, "\xE2\x82\xAC"},
        {"\xF0\x9F\x8D\xBA beer", 6, 2, "\xF0\x9F\x8D\xBA "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert::columns(c.text), c.columns) << c.text;
        EXPECT_EQ(convert::cutToColumns(c.text, c.width), c.cut) << c.text << " to " << c.width;
    }
    EXPECT_EQ(convert::pad("Caf\xC3\xA9", 6), "Caf\xC3\xA9  ");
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
    EXPECT_EQ(convert::csvField("Crisps, salted", ';'), "Crisps, salted");
    EXPECT_EQ(convert::csvField("=1;2", ';'), "\"'=1;2\"");
}

TEST(ConvertCsv, HeaderRowRecordsAndDatabaseColumn) {
    const std::vector<convert::DatabaseReport> reports = {
        {"SHOP,1", {{u"Snacks", 7, u"Crisps \"big\"", u"CRISPS"}}},
        {"SHOP2", {}},
        {"SHOP3", {{u"Drinks", -3, u"Cola", u"COLA"}, {u"Drinks", 0, u"", u""}}},
    };
    EXPECT_EQ(convert::csvReport(reports, false), "POS Description,Product Name,SKU,Department\r\n"
                                                  "CRISPS,\"Crisps \"\"big\"\"\",7,Snacks\r\n"
                                                  "COLA,Cola,-3,Drinks\r\n"
                                                  ",,0,Drinks\r\n");
    EXPECT_EQ(convert::csvReport(reports, true),
              "Database,POS Description,Product Name,SKU,Department\r\n"
              "\"SHOP,1\",CRISPS,\"Crisps \"\"big\"\"\",7,Snacks\r\n"
              "SHOP3,COLA,Cola,-3,Drinks\r\n"
              "SHOP3,,,0,Drinks\r\n");
    EXPECT_EQ(convert::csvReport({}, false), "POS Description,Product Name,SKU,Department\r\n");
}

TEST(ConvertTextReport, TitlesOnlyDatabasesWithRows) {
    const engine::DuplicateRow row{u"Drinks", 1, u"Cola", u"COLA"};
    const std::string table = "POS Description";
    const std::string one = convert::textReport({{"A", {row}}}, false);
    EXPECT_TRUE(one.starts_with(table)) << one;
    EXPECT_EQ(convert::textReport({{"A", {}}}, false), "");
    const std::string several = convert::textReport({{"A", {row}}, {"B", {}}, {"C", {row}}}, true);
    EXPECT_TRUE(several.starts_with("Database A\r\n" + table)) << several;
    EXPECT_NE(several.find("\r\n\r\nDatabase C\r\n" + table), std::string::npos) << several;
    EXPECT_EQ(several.find("Database B"), std::string::npos);
}

TEST(ConvertOptions, CommandLines) {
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

    EXPECT_EQ(convert::parseArguments({}).target, Options::Target::Current);
    EXPECT_EQ(convert::parseArguments({"--all", "--dry-run"}).target, Options::Target::All);
    EXPECT_TRUE(convert::parseArguments({"--list"}).list);
    EXPECT_EQ(convert::parseArguments({"--all", "--dry-run"}).jobs, 1);
    EXPECT_EQ(convert::parseArguments({"--all", "-n", "--jobs", "8"}).jobs, 8);
    EXPECT_EQ(convert::parseArguments({"--all", "-n", "--jobs=64"}).jobs, 64);
    EXPECT_EQ(convert::parseArguments({"--all", "-n", "-j", "010"}).jobs, 10); // decimal, not octal
}

TEST(ConvertOptions, WrongCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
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
    };
    for (const auto& c : cases) {
        try {
            convert::parseArguments(c.args);
            ADD_FAILURE() << "accepted: " << c.args[0];
        } catch (const convert::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A command line that cannot be run is one of the program's failures, of a kind of its own: no
// handler of the suite's general failures, a database's, the settings' or of a stop takes it.
TEST(ConvertOptions, AUsageErrorIsCaughtByItsOwnNameOrAsAnyFailure) {
    const auto parseWrongLine = [] { convert::parseArguments({"--bogus"}); };
    EXPECT_THROW(parseWrongLine(), convert::UsageError);
    std::string taken;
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
        const std::string line = "\n  " + std::to_string(code) + "  " + words;
        EXPECT_NE(help.find(line), std::string::npos) << line;
    }
    EXPECT_NE(help.find("\n  " + std::to_string(convert::kExitInterruptedBase) +
                        " + N  stopped by signal N"),
              std::string::npos);
    const std::pair<int, const char*> stops[] = {
        {SIGINT, " Ctrl+C"}, {SIGTERM, " SIGTERM"}, {SIGHUP, " SIGHUP"}};
    for (const auto& [signal, name] : stops) {
        const std::string example = std::to_string(convert::kExitInterruptedBase + signal) + name;
        EXPECT_NE(help.find(example), std::string::npos) << example;
    }
}

TEST(ConvertProgress, TerminalTextShowsControlCharactersAsQuestionMarks) {
    EXPECT_EQ(convert::terminalText(u"a\r\nb\x1b[2Jc\u00e9"), "a??b?[2Jc\xc3\xa9");
}

TEST(ConvertProgress, TerminalLinesKeepLineEndsAndShowOtherControlCharacters) {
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
    Capture() : stream(std::tmpfile()) {}
    ~Capture() { std::fclose(stream); }
    std::string text() {
        std::fflush(stream);
        std::rewind(stream);
        std::string out;
        for (int c; (c = std::fgetc(stream)) != EOF;)
            out += static_cast<char>(c);
        return out;
    }
    std::FILE* stream;
};

TEST(ConvertProgress, BarIsRedrawnInPlaceAtMostFifteenTimesASecond) {
    Capture out;
    auto now = std::chrono::steady_clock::time_point{};
    ProgressDisplay bar(out.stream, ProgressDisplay::Mode::Bar, 60, [&] { return now; });
    bar.group(1, 2, u"Drinks");
    for (int i = 1; i <= 1000; ++i)
        bar.product(i % 10, 1000, u"x");
    EXPECT_EQ(bar.redraws(), 1); // the first text at once, the rest waits for the interval
    now += ProgressDisplay::kRedrawInterval;
    bar.product(500, 1000, u"Cola");
    EXPECT_EQ(bar.redraws(), 2);
    now += std::chrono::milliseconds(10);
    bar.group(2, 2, u"Snacks \x1b[31mred");
    EXPECT_EQ(bar.redraws(), 2);
    bar.finish();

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
    EXPECT_EQ(lines.text(), "SHOP1: Converting Group 1/2 (Drinks)\n"
                            "SHOP1: Converting Group 2/2 (Line?break)\n");

    Capture quiet;
    ProgressDisplay off(quiet.stream, ProgressDisplay::Mode::Off, 80);
    off.group(1, 1, u"Drinks");
    off.product(1, 1, u"Cola");
    off.finish();
    EXPECT_EQ(quiet.text(), "");
    EXPECT_EQ(ProgressDisplay::modeFor(quiet.stream, true), ProgressDisplay::Mode::Off);
    EXPECT_EQ(ProgressDisplay::modeFor(quiet.stream, false), ProgressDisplay::Mode::Lines);
}

TEST(ConvertProgress, TheBoardRedrawsItsLinesInPlace) {
    const std::pair<std::pair<int, std::vector<std::string>>, std::string> cases[] = {
        {{0, {}}, "\r\x1b[J"},
        {{0, {"A [#---] 5%"}}, "\rA [#---] 5%\x1b[K\n\x1b[J"},
        {{2, {"A", "B"}}, "\x1b[2FA\x1b[K\nB\x1b[K\n\x1b[J"},
        {{3, {"B"}}, "\x1b[3FB\x1b[K\n\x1b[J"}, // a line gone: the rest below is cleared
    };
    for (const auto& [input, text] : cases)
        EXPECT_EQ(convert::ProgressBoard::redrawText(input.first, input.second), text);
}

TEST(ConvertProgress, BoardLinesOfSeveralRunsAndMessagesWrittenAboveThem) {
    Capture out;
    auto now = std::chrono::steady_clock::time_point{};
    convert::ProgressBoard board(out.stream);
    const int first = board.add(), second = board.add();
    ProgressDisplay a(board, first, 80, [&] { return now; });
    ProgressDisplay b(board, second, 80, [&] { return now; });
    a.setLabel("SHOP1");
    b.setLabel("SHOP2");
    a.group(1, 2, u"Drinks");
    b.group(2, 2, u"Snacks");
    board.writeAbove([&] { std::fputs("SHOP3: left alone\n", out.stream); });
    board.remove(first);
    EXPECT_EQ(board.add(), first) << "a free line is taken again";

    const std::string text = out.text();
    const std::string one = "SHOP1 [--------------------]   0% Converting Group 1/2 (Drinks)";
    const std::string two = "SHOP2 [##########----------]  50% Converting Group 2/2 (Snacks)";
    const std::vector<std::string> steps = {
        "\r" + one + "\x1b[K\n\x1b[J",                         // the first line
        "\x1b[1F" + one + "\x1b[K\n" + two + "\x1b[K\n\x1b[J", // both
        "\x1b[2F\x1b[JSHOP3: left alone\n",                    // taken away for a message
        "\r" + one + "\x1b[K\n" + two + "\x1b[K\n\x1b[J",      // drawn again below it
        "\x1b[2F" + two + "\x1b[K\n\x1b[J"};                   // one run finished
    std::string expected;
    for (const auto& step : steps)
        expected += step;
    EXPECT_EQ(text, expected);
}

TEST(ConvertSpool, GivesBackWhatWasWrittenInWholeLines) {
    convert::Spool empty;
    EXPECT_TRUE(empty.empty());
    std::string none;
    EXPECT_FALSE(empty.replay([&](std::string_view piece) { none += piece; }));
    EXPECT_EQ(none, "");

    // Lines across the spool's reading pieces, one of them longer than a piece.
    convert::Spool spool;
    std::string written;
    for (int i = 0; i < 20000; ++i) {
        const std::string line =
            "line " + std::to_string(i) + (i == 7000 ? std::string(70000, 'x') : "") + "\r\n";
        spool.write(line);
        written += line;
    }
    spool.write("no line end");
    written += "no line end";
    ASSERT_FALSE(spool.error());
    std::string read;
    std::size_t pieces = 0;
    bool wholeLines = true;
    const auto problem = spool.replay([&](std::string_view piece) {
        ++pieces;
        read += piece;
        wholeLines = wholeLines && (piece.ends_with('\n') || read.size() == written.size());
    });
    EXPECT_FALSE(problem) << *problem;
    EXPECT_EQ(read, written);
    EXPECT_GT(pieces, 1u);
    EXPECT_TRUE(wholeLines);

    // Moved on, the text goes with it; written after a replay, it follows.
    convert::Spool moved = std::move(spool);
    EXPECT_TRUE(spool.empty());
    moved.write("\r\nmore");
    read.clear();
    EXPECT_FALSE(moved.replay([&](std::string_view piece) { read += piece; }));
    EXPECT_EQ(read, written + "\r\nmore");
}

} // namespace

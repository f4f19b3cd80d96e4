// The converter's outputs when a chain is killed half-way or somebody plants a link at an
// output's name while it runs: the report and the change map are their old selves or whole up to
// a finished database, never cut inside a row, and a link's target is never written.

#ifndef _WIN32

#include "FaultSupport.h"
#include "ShopGen.h"
#include "data/Connection.h"
#include "platform/TextConv.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::Program;
using testsupport::readFile;
using testsupport::TempDir;

constexpr int kShops = 5;
constexpr auto kHang = 60s;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// The file as it may be after a stop: the header and the lines of the first `shops` databases of
// the whole run's file (CSV with the database's name in the first column).
std::string wholeUpTo(const std::string& whole, int shops) {
    std::string text;
    for (const auto& line : lines(whole)) {
        bool keep = !line.starts_with("SHOP");
        for (int i = 1; i <= shops; ++i)
            keep = keep || line.starts_with("SHOP" + std::to_string(i) + ",");
        if (keep)
            text += line;
    }
    return text;
}

// A chain of sample shops in the settings' list, each in a file of its own.
class ChainOfShops {
public:
    explicit ChainOfShops(const fs::path& original) : fDir("vellicor-output-faults-chain") {
        std::vector<testsupport::RegistrySandbox::DatabaseEntry> entries;
        for (int i = 1; i <= kShops; ++i) {
            const fs::path file = fDir / ("shop" + std::to_string(i) + ".fdb");
            fs::copy_file(original, file);
            fFiles.push_back(file);
            entries.push_back({"SHOP" + std::to_string(i), file.string(), file.string()});
        }
        fSandbox.writeDatabaseList("SHOP1", entries);
    }
    // How many shops are converted, checking that they are the first ones of the list.
    int converted(const std::string& before) const {
        int count = 0;
        for (const auto& file : fFiles) {
            if (faults::fingerprint(platform::fromUtf8(file.string())) == before)
                break;
            ++count;
        }
        for (std::size_t i = static_cast<std::size_t>(count); i < fFiles.size(); ++i)
            EXPECT_EQ(faults::fingerprint(platform::fromUtf8(fFiles[i].string())), before)
                << fFiles[i] << " converted after one that is not";
        return count;
    }

private:
    TempDir fDir;
    testsupport::RegistrySandbox fSandbox;
    std::vector<fs::path> fFiles;
};

class OutputFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::prepareEmbeddedEngine();
        gShop = std::make_unique<TempDir>("vellicor-output-faults-shop");
        data::Connection conx;
        shopgen::createShopDatabase(conx, platform::fromUtf8(shopFile().string()));
        shopgen::fillSample(conx);
        shopgen::finishShopDatabase(conx);
        conx.close();
        gBefore = faults::fingerprint(platform::fromUtf8(shopFile().string()));
    }
    static void TearDownTestSuite() { gShop.reset(); }
    static fs::path shopFile() { return *gShop / "sample.fdb"; }

    static std::vector<std::string> chainArguments(const fs::path& folder) {
        return {"--all",           "--backup-done",
                "--changes",       (folder / "c.csv").string(),
                "--report",        (folder / "r.csv").string(),
                "--report-format", "csv"};
    }

    static inline std::unique_ptr<TempDir> gShop;
    static inline std::string gBefore;
};

// Killed anywhere in a chain (SIGKILL: nothing of the program runs afterwards), the report and
// the change map are each missing or whole up to a finished database, and they hold every
// database that is converted, but for the one whose commit the kill followed at once.
TEST_F(OutputFaults, AKilledChainsOutputsAreWholeUpToTheLastFinishedDatabase) {
    TempDir reference("vellicor-output-faults-reference");
    std::string wholeChanges, wholeReport;
    std::chrono::milliseconds duration{};
    {
        ChainOfShops chain(shopFile());
        const auto start = std::chrono::steady_clock::now();
        Program run(VELLICOR_CONVERT_EXE, chainArguments(reference.path()));
        const auto status = run.waitUntilEnded(kHang);
        ASSERT_TRUE(status && testsupport::exitCode(*status) == 0) << run.err();
        duration = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        wholeChanges = readFile(reference / "c.csv");
        wholeReport = readFile(reference / "r.csv");
    }
    for (int shop = 1; shop <= kShops; ++shop)
        ASSERT_NE(wholeChanges.find("SHOP" + std::to_string(shop) + ",committed,"),
                  std::string::npos);

    faults::Delays delays(29);
    std::set<int> convertedCounts;
    // Twelve kills at least, and more (up to thirty) while they have not yet come at three
    // different points of the chain: on a loaded machine the delays land less evenly.
    for (int attempt = 0; attempt < 12 || (convertedCounts.size() < 3 && attempt < 30); ++attempt) {
        ChainOfShops chain(shopFile());
        TempDir dir("vellicor-output-faults-kill");
        const auto delay = delays.next(static_cast<int>(duration.count()));
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " ms after the start");
        {
            Program run(VELLICOR_CONVERT_EXE, chainArguments(dir.path()));
            ASSERT_TRUE(run.waitForSignalsTaken(kHang)) << run.err();
            std::this_thread::sleep_for(delay);
            run.signal(SIGKILL);
            ASSERT_TRUE(run.waitUntilEnded(kHang));
        }
        const int converted = chain.converted(gBefore);
        convertedCounts.insert(converted);
        for (const auto& [name, whole] : {std::pair{std::string("c.csv"), wholeChanges},
                                          std::pair{std::string("r.csv"), wholeReport}}) {
            SCOPED_TRACE(name + ", " + std::to_string(converted) + " shops converted");
            if (!fs::exists(dir / name)) {
                EXPECT_LE(converted, 1); // killed before the first database was told
                continue;
            }
            const std::string text = readFile(dir / name);
            // The file is the whole one cut after the last converted shop, or the one before it
            // (killed between a commit and the writing of its part).
            EXPECT_TRUE(text == wholeUpTo(whole, converted) ||
                        (converted > 0 && text == wholeUpTo(whole, converted - 1)))
                << text;
        }
    }
    // The kills came at different points of the chain.
    EXPECT_GE(convertedCounts.size(), 3u);
}

// A link planted at an output's name while the chain runs (by anybody who may write the
// folder) is replaced by the output: the file it points to stays as it was.
TEST_F(OutputFaults, ALinkPlantedAtAnOutputsNameMidRunDoesNotWin) {
    ChainOfShops chain(shopFile());
    TempDir dir("vellicor-output-faults-link");
    const fs::path victim = dir / "victim.fdb";
    fs::copy_file(shopFile(), victim);
    const std::string victimBefore = readFile(victim);
    const auto plant = [&] {
        for (const char* name : {"c.csv", "r.csv"}) {
            fs::remove(dir / name);
            fs::create_symlink(victim, dir / name);
        }
    };
    Program run(VELLICOR_CONVERT_EXE, chainArguments(dir.path()));
    // Before the outputs have a file at their names, and again once they have one.
    ASSERT_TRUE(run.waitForError("SHOP1: ", kHang)) << run.err();
    plant();
    ASSERT_TRUE(run.waitForError("SHOP3: ", kHang)) << run.err();
    plant();
    const auto status = run.waitUntilEnded(kHang);
    ASSERT_TRUE(status);
    EXPECT_EQ(testsupport::exitCode(*status), 0) << run.err();
    EXPECT_EQ(readFile(victim), victimBefore);
    for (const char* name : {"c.csv", "r.csv"}) {
        EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
        EXPECT_TRUE(readFile(dir / name).starts_with("Database,")) << name;
    }
    EXPECT_NE(readFile(dir / "c.csv").find("SHOP5,committed,"), std::string::npos);
    EXPECT_EQ(chain.converted(gBefore), kShops);
}

} // namespace

#endif

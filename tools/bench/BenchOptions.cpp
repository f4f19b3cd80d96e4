/*
 * Turns the benchmark's arguments into an Options value, and a failed parse into output and an
 * exit code. The constructor registers the options with CLI11 and ties most of them to fields of
 * one member, fOptions, which CLI11 fills during parse(). parse() then returns a copy with two
 * fields worked out from which options were given. An error thrown there is meant to go to exit()
 * of the same object, since that App holds the help text to print.
 */
#include "BenchOptions.h"

#include "Runs.h"
#include "convert/ConvertOptions.h"
#include "platform/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace bench {
namespace {

// The limits of the numbers taken: enough for any measurement (the chain's jobs: as many as the
// converter takes).
constexpr int kMaxRuns = 1000;
constexpr int kMaxDelayMs = 60000;
constexpr int kMaxChainStores = 999;

// Taken from the same presets as the help's list, so a preset added there is accepted by --stores
// and shown without a change here.
std::vector<std::string> storeNames() {
    std::vector<std::string> names;
    for (const auto& preset : storePresets())
        names.push_back(preset.name);
    return names;
}

std::string storeList() {
    constexpr std::size_t kNameColumn = 10;
    std::string text = "Stores:\n";
    for (const auto& preset : storePresets()) {
        std::string name = preset.name;
        // Pads to ten characters, or to one more than a longer name, so a space always parts name
        // and text: "20k" gets seven spaces, a name of twelve letters gets one.
        name.resize(std::max(kNameColumn, name.size() + 1), ' ');
        text += "  " + name + preset.what + "\n";
    }
    return text;
}

constexpr const char* kAbout =
    "Measures Vellicor's whole run (conversion and report) on generated stores, side by side "
    "with a plain replay of the statements a correct run executes.";

constexpr const char* kHow =
    "Each run is a process of its own on fresh copies of the stores: Vellicor's whole run through "
    "the program's own code, the vellicor-convert program, and the plain replay, in turn. Wall and "
    "CPU time are the run's own (client process); peak memory is the process's maximum resident "
    "size. After each run the changed tables' digest of every store is compared with the first "
    "run's (MISMATCH, exit code 1, when they differ).\n"
    "The chain: --chain-stores copies of the demo shop on the private server behind the delaying "
    "proxy, listed in settings of the benchmark's own and converted by vellicor-convert --all "
    "--backup-done --quiet --jobs N for each N of --chain-jobs, beside the replay of the same "
    "stores one after the other over the same link. Without --stores, --modes or --sides, --chain "
    "measures the chain alone.";

// CLI11 keeps references to the fields of o and writes to them while parsing, so o must live as
// long as app. An option that isn't given leaves its field at the initializer in Options. The
// defaults named in the help texts are typed by hand and must be changed together with those
// initializers.
void describe(CLI::App& app, Options& o) {
    // The list is split at the commas first, then each name is checked by itself, so one unknown
    // name fails the whole parse.
    app.add_option("--stores", o.stores, "stores to measure, comma-separated (default 20k)")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(CLI::IsMember(storeNames()));
    app.add_option("--modes", o.modes,
                   "embedded, server (a private Firebird server on 127.0.0.1), delayed (that "
                   "server behind a proxy delaying each way); default embedded")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(CLI::IsMember({kEmbedded, kServer, kDelayed}));
    app.add_option("--sides", o.sides,
                   "vellicor (the program's own code), converter (the vellicor-convert program), "
                   "replay; default all three. undo: the converter's --undo of the store's "
                   "conversion; undo-baseline: the same by --baseline-converter, as its floor")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(CLI::IsMember(
            {kVellicorSide, kConverterSide, kReplaySide, kUndoSide, kUndoBaselineSide}));
    app.add_option("--runs", o.runs, "runs of each side, medians are shown (default 3)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxRuns));
    // No default is stored: the field stays empty so that the table and the chain can each fall
    // back to their own. A given value serves both, and a given 0 counts as given, meaning no
    // delay.
    app.add_option("--delay-ms", o.delayMs,
                   "the proxy's delay in each direction (default 2; 20 for the chain)")
        ->type_name("MS")
        ->check(CLI::Range(0, kMaxDelayMs));
    app.add_option("--folder", o.folder, "keep the generated stores and plans there and reuse them")
        ->type_name("DIR");
    // Bound to no field, because Options holds the opposite, forcedWrites; parse() looks at its
    // count instead.
    app.add_flag("--async-writes")
        ->description("stores without synchronous writes (a shop has them on): the figures then "
                      "show the work of the run more than the disk's");
    // The file check runs only on a path given here, not on the default path from the constructor.
    app.add_option("--converter", o.converter,
                   "the vellicor-convert program to measure (default: the one built beside this "
                   "benchmark)")
        ->type_name("PATH")
        ->check(CLI::ExistingFile);
    app.add_option("--baseline-converter", o.baselineConverter,
                   "another vellicor-convert program, for the undo-baseline side")
        ->type_name("PATH")
        ->check(CLI::ExistingFile);
    // Kept so that the two options below can name it in needs().
    CLI::Option* chain =
        app.add_flag("--chain", o.chain,
                     "measure a chain of shops converted with vellicor-convert --all (see below)");
    app.add_option("--chain-stores", o.chainStores, "how many shops the chain has (default 20)")
        ->type_name("N")
        ->check(CLI::Range(1, kMaxChainStores))
        ->needs(chain);
    // A given list replaces the default rather than adding to it: "--chain-jobs 4" measures 4
    // alone, not 1, 8 and 4.
    app.add_option("--chain-jobs", o.chainJobs,
                   "the --jobs of each converter run of the chain, comma-separated (default 1,8)")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(CLI::Range(1, convert::kMaxJobs))
        ->needs(chain);
    app.set_version_flag("--version", std::string("vellicor-bench ") + platform::kVersion,
                         "the program's version");
    app.footer(storeList() + "\n" + kHow);
}

} // namespace

// The App refers to this object's own fOptions, so the object can't be copied member by member.
CommandLine::CommandLine(const std::filesystem::path& converter)
    : fApp(std::make_unique<CLI::App>(kAbout, "vellicor-bench")) {
    fOptions.converter = converter;
    describe(*fApp, fOptions);
}

// Defined here because the header only declares CLI::App, and unique_ptr needs the complete type
// to delete it.
CommandLine::~CommandLine() = default;

Options CommandLine::parse(const std::vector<std::string>& args) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    fApp->parse(reversed);
    Options o = fOptions;
    o.forcedWrites = fApp->count("--async-writes") == 0;
    // Counts what was typed instead of comparing values: "--chain --stores 20k" repeats the
    // default yet asks for the table too, while "--chain" alone turns it off.
    o.storeCases =
        !o.chain || fApp->count("--stores") + fApp->count("--modes") + fApp->count("--sides") > 0;
    return o;
}

int CommandLine::exit(const CLI::ParseError& error, std::ostream& out, std::ostream& err) const {
    // CLI11 has a different nonzero code for each kind of error; all become 2, which keeps them
    // apart from the 1 that reports a digest mismatch.
    return fApp->exit(error, out, err) == 0 ? 0 : 2;
}

} // namespace bench

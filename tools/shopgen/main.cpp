// vellicor-shopgen: creates shop databases with the point-of-sale schema, either the small
// demo shop or a large store for benchmarks.

#include "ShopGen.h"

#include "commandline/CommandLine.h"

#include "data/Connection.h"
#include "data/EmbeddedEngine.h"
#include "platform/ProgramLocale.h"
#include "platform/TextConv.h"
#include "platform/Version.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using commandline::UsageError;

constexpr const char* kProgram = "vellicor-shopgen";

// Exit codes.
constexpr int kExitSuccess = 0; // made, or --help, --version answered
constexpr int kExitFailed = 1;  // the database could not be made
constexpr int kExitUsage = 2;   // the command line is wrong

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vellicor-shopgen [options] DATABASE\n"
                 "Creates a shop database with the point-of-sale schema.\n"
                 "  --sample           the small demo shop (default); it is always the same shop,\n"
                 "                     which the tests and the demo rely on\n"
                 "  --large            a large store made of the parameters below (only --large\n"
                 "                     takes them)\n"
                 "  --groups N         product groups (50)\n"
                 "  --products N       products (10000)\n"
                 "  --tills N          tills; every product has a button on each (3)\n"
                 "  --collide SHARE    share of products repeating a POS description (0.05)\n"
                 "  --inactive SHARE   share of inactive products (0.05)\n"
                 "  --no-barcode SHARE share of products without a barcode (0.1)\n"
                 "  --seed N           random seed (1); the same seed gives the same store\n"
                 "  --force            replace an existing database file\n"
                 "  --help, -h         this text\n"
                 "  --version          the program's version\n"
                 "DATABASE is a file path (embedded engine) or host/port:path.\n");
}

// What the command line asks for.
struct Request {
    bool large = false;
    bool force = false;
    shopgen::Options options;
    std::string location;
};

// The parameters of a large store, checked as CLI11 reads them.
std::vector<CLI::Option*> addStoreParameters(CLI::App& app, shopgen::Options& o) {
    using commandline::refusing;
    using commandline::takes;
    const auto count = [&app](const std::string& name, int& into, int low, int high) {
        const std::string range =
            "a number from " + std::to_string(low) + " to " + std::to_string(high);
        return app.add_option(name, into)
            ->transform(refusing(commandline::wholeNumber(low, high), takes(name, range)));
    };
    const auto share = [&app](const std::string& name, double& into) {
        return app.add_option(name, into)
            ->check(
                refusing(commandline::decimalNumber(0.0, 1.0), takes(name, "a share from 0 to 1")));
    };
    constexpr int kMostCount = std::numeric_limits<int>::max();
    constexpr unsigned kMostSeed = std::numeric_limits<unsigned>::max();
    return {
        count("--groups", o.groups, 1, kMostCount),
        count("--products", o.products, 0, shopgen::kMaxProducts),
        count("--tills", o.tills, 1, kMostCount),
        share("--collide", o.collideShare),
        share("--inactive", o.inactiveShare),
        share("--no-barcode", o.noBarcodeShare),
        app.add_option("--seed", o.seed)
            ->transform(
                refusing(commandline::wholeNumber(0, kMostSeed),
                         takes("--seed", "a number from 0 to " + std::to_string(kMostSeed)))),
    };
}

// The last of --sample and --large decides; without either, the sample.
bool asksForLargeStore(const CLI::App& app, const CLI::Option* sample, const CLI::Option* large) {
    const std::vector<CLI::Option*>& order = app.parse_order();
    const auto last = std::find_if(order.rbegin(), order.rend(), [&](const CLI::Option* option) {
        return option == sample || option == large;
    });
    return last != order.rend() && *last == large;
}

// The refusal of a large store's parameter for the sample: it names the first one given.
std::string sampleRefusal(const CLI::App& app, const std::vector<CLI::Option*>& storeParameters) {
    for (const CLI::Option* option : app.parse_order())
        if (std::find(storeParameters.begin(), storeParameters.end(), option) !=
            storeParameters.end())
            return option->get_name() +
                   " is for --large stores: the sample shop is always the same";
    return "a large store's parameters are for --large stores";
}

// Reads the command line; nothing when it is answered already (--help, --version). Throws
// UsageError.
std::optional<Request> readCommandLine(const std::vector<std::string>& args) {
    Request request;
    std::vector<std::string> databases;
    CLI::App app;
    // Help and version end the reading (answered below, with the generator's own help text).
    // Given twice, an option takes its last value.
    app.set_help_flag("-h,--help")->disable_flag_override();
    app.set_version_flag("--version")->disable_flag_override();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* sample = app.add_flag("--sample")->disable_flag_override();
    CLI::Option* large = app.add_flag("--large")->disable_flag_override();
    const std::vector<CLI::Option*> storeParameters = addStoreParameters(app, request.options);
    // The sample shop is always the same shop: a large store's parameters are not for it.
    for (CLI::Option* parameter : storeParameters)
        parameter->needs(large)->excludes(sample);
    app.add_flag("--force", request.force)->disable_flag_override();
    app.add_option("DATABASE", databases)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    try {
        commandline::parse(app, args);
    } catch (const CLI::CallForHelp&) {
        usage(stdout);
        return std::nullopt;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s %s\n", kProgram, platform::kVersion);
        return std::nullopt;
    } catch (const CLI::RequiresError&) {
        throw UsageError(sampleRefusal(app, storeParameters));
    } catch (const CLI::ExcludesError&) {
        throw UsageError(sampleRefusal(app, storeParameters));
    }
    if (databases.empty())
        throw UsageError("no database given");
    if (databases.size() > 1)
        throw UsageError("more than one database given");
    request.location = databases.front();
    request.large = asksForLargeStore(app, sample, large);
    return request;
}

// Where the database goes: a plain path is made absolute, so that the engine does not resolve it
// elsewhere, and an existing file there is replaced only with --force.
std::string placeFor(const Request& request) {
    if (request.location.find(':') != std::string::npos)
        return request.location;
    const auto path = std::filesystem::absolute(request.location);
    if (std::filesystem::exists(path)) {
        if (!request.force)
            throw std::runtime_error(path.string() + " exists (use --force)");
        std::filesystem::remove(path);
    }
    return path.string();
}

// Makes the store and says what it holds and how long that took.
void makeShop(const Request& request) {
    const std::string location = placeFor(request);
    const auto start = std::chrono::steady_clock::now();
    data::Connection conx;
    shopgen::createShopDatabase(conx, platform::fromUtf8(location));
    const auto created = std::chrono::steady_clock::now();
    const shopgen::Counts counts =
        request.large ? shopgen::fillLarge(conx, request.options) : shopgen::fillSample(conx);
    shopgen::finishShopDatabase(conx);
    const auto end = std::chrono::steady_clock::now();

    using seconds = std::chrono::duration<double>;
    std::printf("%s: %d departments, %d groups, %d products, %d barcodes, %d glyph rows\n",
                location.c_str(), counts.departments, counts.groups, counts.products,
                counts.barcodes, counts.glyphs);
    std::printf("schema %.2f s, rows %.2f s, total %.2f s\n", seconds(created - start).count(),
                seconds(end - created).count(), seconds(end - start).count());
}

} // namespace

int main(int argc, char** argv) {
    // Both change the process's state, so they come before any thread: the user's locale (for
    // non-ASCII file names and text), and a lock folder an ordinary user's embedded engine can use.
    platform::useEnvironmentLocale();
    data::prepareEmbeddedEngine();
    std::optional<Request> request;
    try {
        request = readCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        usage(stderr);
        return kExitUsage;
    }
    if (!request)
        return kExitSuccess;
    try {
        makeShop(*request);
        return kExitSuccess;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitFailed;
    }
}

// vellicor-shopgen: creates shop databases with the point-of-sale schema, either the small
// demo shop or a large store for benchmarks.

#include "ShopGen.h"

#include "data/Connection.h"
#include "data/EmbeddedEngine.h"
#include "platform/ProgramLocale.h"
#include "platform/TextConv.h"
#include "platform/Version.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kProgram = "vellicor-shopgen";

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

} // namespace

int main(int argc, char** argv) {
    // Both change the process's state, so they come before any thread: the user's locale (for
    // non-ASCII file names and text), and a lock folder an ordinary user's embedded engine can use.
    platform::useEnvironmentLocale();
    data::prepareEmbeddedEngine();
    bool large = false;
    bool force = false;
    shopgen::Options options;
    std::string location;
    std::string storeParameter; // the first option that only a large store takes
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(arg + " needs a value");
                if (storeParameter.empty())
                    storeParameter = arg;
                return argv[++i];
            };
            if (arg == "--sample")
                large = false;
            else if (arg == "--large")
                large = true;
            else if (arg == "--groups")
                options.groups = std::stoi(value());
            else if (arg == "--products")
                options.products = std::stoi(value());
            else if (arg == "--tills")
                options.tills = std::stoi(value());
            else if (arg == "--collide")
                options.collideShare = std::stod(value());
            else if (arg == "--inactive")
                options.inactiveShare = std::stod(value());
            else if (arg == "--no-barcode")
                options.noBarcodeShare = std::stod(value());
            else if (arg == "--seed")
                options.seed = static_cast<unsigned>(std::stoul(value()));
            else if (arg == "--force")
                force = true;
            else if (arg == "-h" || arg == "--help") {
                usage(stdout);
                return 0;
            } else if (arg == "--version") {
                std::printf("%s %s\n", kProgram, platform::kVersion);
                return 0;
            } else if (!arg.empty() && arg[0] == '-')
                throw std::invalid_argument("unknown option " + arg);
            else if (location.empty())
                location = arg;
            else
                throw std::invalid_argument("more than one database given");
        }
        if (location.empty())
            throw std::invalid_argument("no database given");
        if (!large && !storeParameter.empty())
            throw std::invalid_argument(
                storeParameter + " is for --large stores: the sample shop is always the same");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        usage(stderr);
        return 2;
    }

    try {
        // A plain path is made absolute, so the engine does not resolve it elsewhere.
        const bool plainPath = location.find(':') == std::string::npos;
        if (plainPath) {
            const auto path = std::filesystem::absolute(location);
            if (std::filesystem::exists(path)) {
                if (!force) {
                    std::fprintf(stderr, "vellicor-shopgen: %s exists (use --force)\n",
                                 path.string().c_str());
                    return 1;
                }
                std::filesystem::remove(path);
            }
            location = path.string();
        }

        const auto start = std::chrono::steady_clock::now();
        data::Connection conx;
        shopgen::createShopDatabase(conx, platform::fromUtf8(location));
        const auto created = std::chrono::steady_clock::now();
        const shopgen::Counts counts =
            large ? shopgen::fillLarge(conx, options) : shopgen::fillSample(conx);
        shopgen::finishShopDatabase(conx);
        const auto end = std::chrono::steady_clock::now();

        using seconds = std::chrono::duration<double>;
        std::printf("%s: %d departments, %d groups, %d products, %d barcodes, %d glyph rows\n",
                    location.c_str(), counts.departments, counts.groups, counts.products,
                    counts.barcodes, counts.glyphs);
        std::printf("schema %.2f s, rows %.2f s, total %.2f s\n", seconds(created - start).count(),
                    seconds(end - created).count(), seconds(end - start).count());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellicor-shopgen: %s\n", e.what());
        return 1;
    }
}

// Runs every file of the folders given through the settings parser's fuzzing check, as a test of
// the normal build: the corpus of tests/fuzz/corpus/hive, and any input the fuzzer found.

#include "HiveParse.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "hive_replay: no inputs (give corpus folders or files)\n");
        return 2;
    }
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "hive_replay: cannot read %s\n", file.c_str());
            return 2;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        std::printf("%s: ", file.filename().c_str());
        std::fflush(stdout); // the name of an input that aborts is on the screen
        const bool parsed =
            checkHiveInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::printf("%s\n", parsed ? "parsed, written and parsed again alike" : "refused");
    }
    std::printf("%zu inputs\n", files.size());
    return 0;
}

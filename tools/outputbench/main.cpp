// What putting an output in its place whole after every finished database costs: the same bytes
// written in parts to a plain file (each part synced), through platform::StagedFile published
// after each part (two files taking turns), and as a whole new copy after each part (the naive
// way). Medians of five runs, and the peak memory. Usage: vellicor-outputbench [FOLDER]

#include "platform/StagedFile.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
int main(int argc, char** argv) {
    const fs::path dir =
        fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) / "vellicor-outputbench";
    fs::create_directories(dir);
    const std::size_t total = 28u << 20;
    for (int parts : {8, 200}) {
        const std::string part(total / parts, 'x');
        std::vector<double> plain, staged, naive;
        for (int run = 0; run < 5; ++run) {
            fs::remove(dir / "plain.csv");
            fs::remove(dir / "staged.csv");
            fs::remove(dir / "naive.csv");
            auto t = Clock::now();
            {
                int fd = ::open((dir / "plain.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                for (int i = 0; i < parts; ++i) {
                    if (::write(fd, part.data(), part.size()) < 0)
                        return 1;
                    ::fsync(fd);
                }
                ::close(fd);
            }
            plain.push_back(std::chrono::duration<double>(Clock::now() - t).count());
            t = Clock::now();
            {
                platform::StagedFile f(dir / "staged.csv", "bench file");
                for (int i = 0; i < parts; ++i) {
                    if (f.write(part) || f.publish())
                        return 2;
                }
            }
            staged.push_back(std::chrono::duration<double>(Clock::now() - t).count());
            // The naive whole copy at every publish: a new file with everything so far.
            t = Clock::now();
            {
                for (int i = 0; i < parts; ++i) {
                    int fd =
                        ::open((dir / "naive.tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    for (int j = 0; j <= i; ++j)
                        if (::write(fd, part.data(), part.size()) < 0)
                            return 3;
                    ::fsync(fd);
                    ::close(fd);
                    ::rename((dir / "naive.tmp").c_str(), (dir / "naive.csv").c_str());
                }
            }
            naive.push_back(std::chrono::duration<double>(Clock::now() - t).count());
        }
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf(
            "28 MiB in %3d parts, published after each: plain write+fsync %.3f s, staged (twins) "
            "%.3f s, whole copy each time %.3f s (medians of 5); peak RSS %ld MiB\n",
            parts, median(plain), median(staged), median(naive), usage.ru_maxrss / 1024);
    }
    fs::remove_all(dir);
}

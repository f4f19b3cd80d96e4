// The settings parser under libFuzzer (built with clang and -DVELLICOR_FUZZ=ON):
//   build/tests/fuzz/hive_fuzz -max_total_time=600 tests/fuzz/corpus/hive
// Inputs that crash it are written to the current folder; add them to the corpus once mended.

#include "HiveParse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkHiveInput(data, size);
    return 0;
}

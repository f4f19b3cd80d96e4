#pragma once

#include <cstddef>
#include <cstdint>

// One input of the settings parser's fuzzing: the bytes as a hive file. A file either parses or
// is refused with a RegistryFileError; one that parses must come back the same when its text is
// written out and parsed again. Any other ending (a crash, another exception, a round trip that
// changes the text) aborts, which the fuzzer and the replay driver report.
// Returns whether the input parsed.
bool checkHiveInput(const std::uint8_t* data, std::size_t size);

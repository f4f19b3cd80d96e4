/*
 * Parses the bytes, writes the tree as text, then parses and writes that again. The two written
 * texts are compared, never the input itself, so a file laid out differently may still pass.
 */
#include "HiveParse.h"

#include "platform/RegHiveFormat.h"
#include "platform/RegistryService.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

bool checkHiveInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::hive;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<HiveKey> root;
    try {
        root = parseHive(bytes, platform::RootKey::CurrentUser, "fuzz.reg");
    } catch (const platform::RegistryFileError&) {
        return false; // refused, naming the file: what a damaged file must give
    }
    const std::string text = formatHive(*root, platform::RootKey::CurrentUser);
    std::unique_ptr<HiveKey> again;
    // The same exception is fatal here: this text came from formatHive, so a refusal means that
    // writer and parser disagree.
    try {
        again = parseHive(text, platform::RootKey::CurrentUser, "fuzz.reg");
    } catch (const platform::RegistryFileError& e) {
        std::fprintf(stderr, "the written text does not parse again: %s\n", e.what());
        std::abort();
    }
    if (formatHive(*again, platform::RootKey::CurrentUser) != text) {
        std::fprintf(stderr, "the written text changes when it is read and written again\n");
        std::abort();
    }
    return true;
}

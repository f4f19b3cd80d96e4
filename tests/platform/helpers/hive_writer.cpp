// Writes `count` values named <prefix><i> (REG_DWORD i) one by one into
// HKEY_CURRENT_USER\SOFTWARE\Race, each through its own open key, as a separate process would.
// Exit code 0 when every write succeeded.

#include "platform/RegistryService.h"
#include "platform/TextConv.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hive_writer PREFIX COUNT\n");
        return 2;
    }
    const std::u16string prefix = platform::fromUtf8(argv[1]);
    const int count = std::atoi(argv[2]);
    try {
        for (int i = 0; i < count; ++i) {
            platform::RegistryKey key =
                platform::RegistryKey::open(platform::RootKey::CurrentUser, u"SOFTWARE\\Race",
                                            platform::KeyAccess::Full, platform::OpenMode::Create);
            const std::uint8_t data[] = {static_cast<std::uint8_t>(i),
                                         static_cast<std::uint8_t>(i >> 8), 0, 0};
            const std::u16string name = prefix + platform::fromUtf8(std::to_string(i));
            if (!key ||
                key.setValue(name, platform::regtype::Dword, data) != platform::RegStatus::Ok) {
                std::fprintf(stderr, "write %d failed\n", i);
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

#include "platform/ModulePath.h"

#include "platform/AppHost.h"
#include "platform/TextConv.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace {
std::u16string gArg0;
}

std::u16string executablePath() {
    return AppHost().exeName();
}

void setCommandLine(int argc, char** argv) {
    gArg0.clear();
    if (argc < 1 || !argv || !argv[0])
        return;
    std::error_code ec;
    const std::filesystem::path arg0(argv[0]);
    if (!std::filesystem::is_regular_file(arg0, ec))
        return;
    const auto absolute = std::filesystem::absolute(arg0, ec);
    if (!ec)
        gArg0 = fromUtf8(absolute.lexically_normal().string());
}

std::u16string commandLineProgramPath() {
    return gArg0.empty() ? executablePath() : gArg0;
}

} // namespace platform

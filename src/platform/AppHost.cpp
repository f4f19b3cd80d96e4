/*
 * Supplies the default application object and the one pointer through which the program reaches
 * whichever object is installed.
 */
#include "platform/AppHost.h"

#include "platform/ModulePath.h"
#include "platform/TextConv.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

std::u16string AppHost::exeName() const {
#ifdef _WIN32
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
    // The loader names the path the program was started by, which may be a link.
    return realFilePath(std::u16string(reinterpret_cast<const char16_t*>(buffer), n));
#else
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The system has already resolved this link to the real file; a failed read gives an empty
    // name.
    return ec ? std::u16string() : fromUtf8(path.string());
#endif
}

std::u16string AppHost::title() const {
    return {};
}

void AppHost::setIcon(const std::u16string&) {}

void AppHost::processMessages() {}

namespace {
AppHost gDefaultHost;
AppHost* gHost = &gDefaultHost;
} // namespace

AppHost& appHost() {
    return *gHost;
}

// Only the pointer is kept, so the host must stay alive until another one or null is installed.
void installAppHost(AppHost* host) {
    gHost = host ? host : &gDefaultHost;
}

} // namespace platform

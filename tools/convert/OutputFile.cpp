#include "OutputFile.h"

#include "platform/TextConv.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace convert {

using platform::fromUtf8;

std::optional<std::string> checkWritable(const std::string& file, const std::string& what) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(fromUtf8(file));
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return "the " + what + " " + file + " is a folder";
    const bool existed = fs::exists(path, ec);
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe)
            return "cannot write the " + what + " " + file + ": " + std::strerror(errno);
    }
    if (!existed)
        fs::remove(path, ec);
    return std::nullopt;
}

std::optional<std::string> writeFile(const std::string& file, const std::string& text,
                                     const std::string& what) {
    std::ofstream stream(std::filesystem::path(fromUtf8(file)), std::ios::binary | std::ios::trunc);
    if (stream)
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (stream)
        stream.close();
    if (!stream)
        return "cannot write the " + what + " " + file + ": " + std::strerror(errno);
    return std::nullopt;
}

} // namespace convert

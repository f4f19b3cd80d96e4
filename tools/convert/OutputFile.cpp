/*
 * Compares, probes and writes files whose names all go through pathOf to become filesystem paths.
 * Failures to open or write come back as message text, and an empty optional means success. The
 * probe keeps no handle open, so the later write opens the file afresh and can still fail.
 */
#include "OutputFile.h"

#include "platform/TextConv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>

namespace convert {

using platform::fromUtf8;

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const std::string& file) {
    return fs::path(fromUtf8(file));
}

// The absolute path with its existing part's links and dots resolved.
std::u16string resolved(const std::string& file) {
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(pathOf(file), ec), ec);
    if (ec)
        path = fs::absolute(pathOf(file), ec).lexically_normal();
    std::u16string text = path.u16string();
#ifdef _WIN32
    for (char16_t& c : text)
        c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
#endif
    return text;
}

} // namespace

bool sameFile(const std::string& one, const std::string& other) {
    std::error_code ec;
    const fs::path a = pathOf(one), b = pathOf(other);
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        // Links and differing spellings are settled by the system here; an error falls through to
        // comparing the resolved texts.
        const bool same = fs::equivalent(a, b, ec);
        if (!ec)
            return same;
    }
    return resolved(one) == resolved(other);
}

std::optional<std::string> checkWritable(const std::string& file, const std::string& what) {
    const fs::path path = pathOf(file);
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return "the " + what + " " + file + " is a folder";
    const bool existed = fs::exists(path, ec);
    {
        // Append mode creates a missing file but leaves an existing one's bytes alone; the block
        // closes the probe before the removal below.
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
#ifdef _WIN32
    std::FILE* stream = _wfopen(pathOf(file).c_str(), L"wb");
#else
    std::FILE* stream = std::fopen(pathOf(file).c_str(), "wb");
#endif
    int error = stream ? 0 : errno;
    if (stream) {
        // Cleared so that no stale errno is reported; a failure that sets none becomes EIO.
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
            std::fflush(stream) != 0)
            error = errno != 0 ? errno : EIO;
        // Runs even after a failed write, to release the stream, but the first error is the one
        // kept.
        if (std::fclose(stream) != 0 && error == 0)
            error = errno != 0 ? errno : EIO;
    }
    if (error != 0)
        return "cannot write the " + what + " " + file + ": " + std::strerror(error);
    return std::nullopt;
}

} // namespace convert

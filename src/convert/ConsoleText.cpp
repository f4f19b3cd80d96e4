#include "convert/ConsoleText.h"

#include "convert/TextWidth.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace convert {

// Messages of the database client may span lines.
std::string oneLine(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
                ++i;
            if (i + 1 < text.size())
                out += " / ";
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// The first write error of each stream (errno), kept until the stream is finished.
std::map<std::FILE*, int>& writeErrors() {
    static std::map<std::FILE*, int> errors;
    return errors;
}

void noteWriteError(std::FILE* stream, int error) {
    writeErrors().emplace(stream, error != 0 ? error : EIO);
}

} // namespace

void print(std::FILE* stream, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        noteWriteError(stream, errno);
}

void flush(std::FILE* stream) {
    if (std::fflush(stream) != 0)
        noteWriteError(stream, errno);
}

std::optional<std::string> finishOutput(std::FILE* stream) {
    int error = 0;
    if (const auto found = writeErrors().find(stream); found != writeErrors().end()) {
        error = found->second;
        writeErrors().erase(found);
    }
    const auto note = [&error](int failure) {
        if (error == 0)
            error = failure != 0 ? failure : EIO;
    };
    if (std::fflush(stream) != 0)
        note(errno);
    if (std::ferror(stream))
        note(EIO);
    if (stream == stdout && std::fclose(stream) != 0)
        note(errno);
    if (error == 0)
        return std::nullopt;
    return std::string(std::strerror(error));
}

std::size_t columns(const std::string& text) {
    return displayWidth(text);
}

std::string cutToColumns(std::string text, std::size_t width) {
    return cutToWidth(text, width);
}

std::string pad(const std::string& text, std::size_t width, bool right) {
    const std::size_t used = columns(text);
    if (used >= width)
        return text;
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

} // namespace convert

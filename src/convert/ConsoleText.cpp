/*
 * Writes text to C streams while remembering failures, and fits text into columns. print and flush
 * note a stream's first error in a process-wide table, and finishOutput takes it out and adds what
 * the last flush and close report. A second table lists the streams that need CR LF and carries
 * their state from one print to the next, so that a CR and LF split over two calls are not
 * doubled.
 */
#include "convert/ConsoleText.h"

#include "convert/TextWidth.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace convert {

// Messages of the database client may span lines.
std::string oneLine(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A run of line ends counts as one, and a run at the end of the text adds nothing:
            // "a\r\n\nb\n" becomes "a / b".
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
    // emplace leaves an existing entry alone, which is how the first error survives later ones. An
    // errno of 0 is stored as EIO, because finishOutput reads 0 as no failure.
    writeErrors().emplace(stream, error != 0 ? error : EIO);
}

// The streams whose line ends print makes CR LF, each with whether its last byte was a CR.
std::map<std::FILE*, bool>& crLfStreams() {
    static std::map<std::FILE*, bool> streams;
    return streams;
}

} // namespace

std::string withCrBeforeLf(std::string_view text, bool afterCr) {
    std::string out;
    // Leaves room for one added CR per 32 bytes; shorter lines only cost a reallocation.
    out.reserve(text.size() + text.size() / 32);
    for (const char c : text) {
        if (c == '\n' && !afterCr)
            out += '\r';
        out += c;
        // Follows the input, so "\r\n" passes unchanged while a lone "\n" becomes "\r\n".
        afterCr = c == '\r';
    }
    return out;
}

void useWindowsLineEnds(std::FILE* stream) {
#ifdef _WIN32
    // Sends what is already buffered before the mode changes, so that it still goes out under the
    // old one.
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
    crLfStreams().emplace(stream, false);
#else
    (void)stream;
#endif
}

namespace {

void writeAll(std::FILE* stream, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        noteWriteError(stream, errno);
}

} // namespace

void print(std::FILE* stream, const std::string& text) {
    const auto crLf = crLfStreams().find(stream);
    if (crLf == crLfStreams().end()) {
        writeAll(stream, text);
        return;
    }
    const bool afterCr = crLf->second;
    // An empty text must not touch the state: the byte written last is still the last one, and
    // back() needs a non-empty string.
    if (!text.empty())
        crLf->second = text.back() == '\r';
    writeAll(stream, withCrBeforeLf(text, afterCr));
}

void flush(std::FILE* stream) {
    if (std::fflush(stream) != 0)
        noteWriteError(stream, errno);
}

std::optional<std::string> finishOutput(std::FILE* stream) {
    int error = 0;
    // The remembered error is older than anything the calls below can report, so it is taken
    // first, and note then keeps it.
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
    // ferror tells no cause, so EIO stands in, and only when no exact error was noted before.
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
    // A text that is too wide is returned whole, not cut. The test also keeps the unsigned
    // subtraction below from wrapping round.
    if (used >= width)
        return text;
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

} // namespace convert

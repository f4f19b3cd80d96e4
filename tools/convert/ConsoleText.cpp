/*
 * Shapes UTF-8 text for the console by counting characters rather than bytes. The counting and the
 * cutting share one test for continuation bytes, and padding measures through the counting, so
 * table cells that are cut and then padded come out at one width.
 */
#include "ConsoleText.h"

#include <algorithm>

namespace convert {

// Messages of the database client may span lines.
std::string oneLine(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // A run of breaks counts as one, and a run at the very end adds nothing: "a\r\n\nb\n"
            // becomes "a / b".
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

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

namespace {

// A byte that continues a character rather than starting one.
bool continuesCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t columns(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuesCharacter(c); }));
}

std::string cutToColumns(std::string text, std::size_t width) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continuesCharacter(text[i]))
            continue;
        // The byte that starts character width + 1 is where the cut falls, so the last kept
        // character keeps its continuation bytes.
        if (++used > width) {
            text.erase(i);
            break;
        }
    }
    return text;
}

std::string pad(const std::string& text, std::size_t width, bool right) {
    const std::size_t used = columns(text);
    if (used >= width)
        return text;
    // Both sizes are unsigned; the return above keeps this difference from wrapping around.
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

} // namespace convert

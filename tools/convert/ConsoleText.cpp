#include "ConsoleText.h"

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

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

std::size_t columns(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::string pad(const std::string& text, std::size_t width, bool right) {
    const std::size_t used = columns(text);
    if (used >= width)
        return text;
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

} // namespace convert

/*
 * Packs each line into a record inside large blocks and finds it again through a 64-bit entry
 * holding block number, offset and an encoding flag. Appending measures the line, reserves exactly
 * that many bytes and then writes them, so the size functions and the writers must agree byte for
 * byte. Reading follows the entry to two varints, which tell how many units to produce and how
 * many bytes to read. Line numbers are not checked, so callers must stay below the line count.
 */
#include "platform/TextLines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

constexpr std::size_t kBlockSize = std::size_t(1) << 20;
constexpr std::uint64_t kWide = std::uint64_t(1) << 63;
constexpr std::uint64_t kOffsetMask = 0xffffffffu;
constexpr char16_t kBlank = u' ';
constexpr unsigned kLongestRun = 0x1f; // a byte below 0x20 is a run of that many blanks

// Units below 0x20 are kept out because those byte values stand for runs of blanks; a single tab
// therefore makes the whole line wide.
bool narrow(std::u16string_view line) {
    return std::all_of(line.begin(), line.end(), [](char16_t c) { return c >= 0x20 && c <= 0xff; });
}

// The bytes a narrow line takes: one per unit, one per run of up to 31 blanks.
std::size_t narrowSize(std::u16string_view line) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t run = 0;
        // Must cut runs exactly as encodeNarrow does: 40 blanks count as two bytes, for 31 and 9.
        while (i + run < line.size() && line[i + run] == kBlank && run < kLongestRun)
            ++run;
        i += std::max<std::size_t>(run, 1);
        ++bytes;
    }
    return bytes;
}

unsigned char* encodeNarrow(std::u16string_view line, unsigned char* out) {
    for (std::size_t i = 0; i < line.size();) {
        std::size_t run = 0;
        while (i + run < line.size() && line[i + run] == kBlank && run < kLongestRun)
            ++run;
        // A lone blank is written as 0x20 itself, still one byte, so the measured size holds.
        if (run > 1) {
            *out++ = static_cast<unsigned char>(run);
            i += run;
        } else {
            *out++ = static_cast<unsigned char>(line[i]);
            ++i;
        }
    }
    return out;
}

std::size_t varintSize(std::size_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
unsigned char* putVarint(std::size_t v, unsigned char* out) {
    for (; v >= 0x80; v >>= 7)
        *out++ = static_cast<unsigned char>(v | 0x80);
    *out++ = static_cast<unsigned char>(v);
    return out;
}

// Stops only at a byte with a clear high bit, so it must be given the start of a number written by
// putVarint. Returns the position just after it.
const unsigned char* getVarint(const unsigned char* in, std::size_t& v) {
    v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char b = *in++;
        v |= std::size_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return in;
    }
}

} // namespace

struct TextLines::Block {
    explicit Block(std::size_t n) : data(new unsigned char[n]), size(n) {}
    std::unique_ptr<unsigned char[]> data;
    std::size_t size;
};

// These are defaulted here, not in the header, because destroying the blocks needs the complete
// Block type.
TextLines::TextLines() = default;
TextLines::~TextLines() = default;
TextLines::TextLines(TextLines&&) noexcept = default;
TextLines& TextLines::operator=(TextLines&&) noexcept = default;

TextLines TextLines::split(std::u16string_view text) {
    TextLines lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.substr(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.substr(start));
    return lines;
}

unsigned char* TextLines::reserve(std::size_t bytes, std::uint64_t& where) {
    // A record never spans two blocks, so readers can walk it with one pointer; the rest of the
    // old block stays unused. A record above kBlockSize gets a block of exactly its own size and
    // starts at offset 0, which keeps offsets within 32 bits.
    if (fBlocks.empty() || fBlockUsed + bytes > fBlocks.back()->size) {
        fBlocks.push_back(std::make_unique<Block>(std::max(bytes, kBlockSize)));
        fBlockUsed = 0;
    }
    // The highest block number is thus 2^31 - 1, which leaves bit 63 free for kWide.
    if (fBlocks.size() > (std::size_t(1) << 31))
        throw std::length_error("text too long");
    where = (std::uint64_t(fBlocks.size() - 1) << 32) | fBlockUsed;
    unsigned char* out = fBlocks.back()->data.get() + fBlockUsed;
    fBlockUsed += bytes;
    return out;
}

const unsigned char* TextLines::at(std::uint64_t where) const {
    const std::size_t block = std::size_t((where & ~kWide) >> 32);
    return fBlocks[block]->data.get() + (where & kOffsetMask);
}

void TextLines::append(std::u16string_view line) {
    // A record: the length in units, the length in bytes, the bytes.
    const bool isNarrow = narrow(line);
    const std::size_t bytes = isNarrow ? narrowSize(line) : line.size() * sizeof(char16_t);
    std::uint64_t where = 0;
    unsigned char* out = reserve(varintSize(line.size()) + varintSize(bytes) + bytes, where);
    out = putVarint(bytes, putVarint(line.size(), out));
    if (isNarrow)
        encodeNarrow(line, out);
    else if (bytes > 0)
        std::memcpy(out, line.data(), bytes);
    fLines.push_back(isNarrow ? where : (where | kWide));
    fLongest = std::max(fLongest, line.size());
}

std::size_t TextLines::lineLength(std::size_t i) const {
    std::size_t units = 0;
    // The length in units comes first in the record, so the line itself need not be decoded.
    getVarint(at(fLines[i]), units);
    return units;
}

void TextLines::lineInto(std::size_t i, std::u16string& out) const {
    std::size_t units = 0, bytes = 0;
    const unsigned char* in = getVarint(getVarint(at(fLines[i]), units), bytes);
    out.resize(units);
    if (fLines[i] & kWide) {
        // The units may lie at an odd address, so they are copied as bytes, not read through a
        // char16_t pointer.
        if (bytes > 0)
            std::memcpy(out.data(), in, bytes);
        return;
    }
    char16_t* to = out.data();
    for (const unsigned char* end = in + bytes; in != end; ++in) {
        // Bytes 03 41 give three blanks and "A". The output was sized beforehand from the stored
        // unit count, which the runs add up to.
        if (*in < 0x20)
            to = std::fill_n(to, *in, kBlank);
        else
            *to++ = char16_t(*in);
    }
}

std::u16string TextLines::line(std::size_t i) const {
    std::u16string out;
    lineInto(i, out);
    return out;
}

std::size_t TextLines::bytesHeld() const {
    // Counts what is allocated, not what is filled: one short line already reports a whole block
    // of 1 MiB.
    std::size_t bytes = fLines.capacity() * sizeof(std::uint64_t);
    for (const auto& b : fBlocks)
        bytes += b->size;
    return bytes;
}

} // namespace platform

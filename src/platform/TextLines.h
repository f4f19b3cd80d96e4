#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A long text held as its lines, compactly, for handing a report of a million lines from where it
// is made to the window that shows it without a copy on the way: it can only be moved, and lines
// are only ever added at the end.
//
// The lines lie in blocks of a fixed size (a growing text never reallocates what it holds), one
// record of eight bytes per line. A line whose UTF-16 code units all lie between U+0020 and U+00FF
// takes one byte per unit, and a run of up to 31 blanks one byte; any other line keeps its UTF-16
// code units as they are. A report's padded columns thus take about a third of their UTF-16 size.
class TextLines {
public:
    TextLines();
    ~TextLines();
    TextLines(TextLines&&) noexcept;
    TextLines& operator=(TextLines&&) noexcept;
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // The lines of a text: CR LF, a lone CR and a lone LF each end a line; a text ending in a
    // break has an empty last line, and an empty text is one empty line.
    static TextLines split(std::u16string_view text);

    // Adds a line at the end (a line break in it is kept as a character).
    void append(std::u16string_view line);

    std::size_t lineCount() const { return fLines.size(); }
    bool empty() const { return fLines.empty(); }
    // In UTF-16 code units.
    std::size_t lineLength(std::size_t i) const;
    std::size_t longestLine() const { return fLongest; }
    std::u16string line(std::size_t i) const;
    // The line written over out (whose capacity is reused).
    void lineInto(std::size_t i, std::u16string& out) const;

    // What the lines take in memory, records included.
    std::size_t bytesHeld() const;

private:
    struct Block;
    unsigned char* reserve(std::size_t bytes, std::uint64_t& where);
    const unsigned char* at(std::uint64_t where) const;

    std::vector<std::unique_ptr<Block>> fBlocks;
    std::size_t fBlockUsed = 0; // in the last block
    // Per line: the block (high 31 bits, below the wide flag) and the offset in it (low 32 bits).
    std::vector<std::uint64_t> fLines;
    std::size_t fLongest = 0;
};

} // namespace platform

#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

// Plain text output of the converter: tables in columns, messages on one line.
namespace convert {

// Writes the text as it is (no conversion, no added line end). A failed write is remembered for
// finishOutput, so that its reason is not lost to later writes.
void print(std::FILE* stream, const std::string& text);

// From now on the stream's line ends are CR LF, each exactly once, whether it is a console, a
// file or a pipe: for standard output on Windows. The stream is put in binary mode (its text mode
// would make the CR LF of the report's lines CR CR LF) and print gives each LF that comes without
// its CR one. Does nothing on other systems.
void useWindowsLineEnds(std::FILE* stream);

// The text with a CR before each LF that has none; afterCr: the text before it ended in CR.
std::string withCrBeforeLf(std::string_view text, bool afterCr);

// Sends what is buffered for the stream on its way, remembering a failure as print does.
void flush(std::FILE* stream);

// Flushes what the converter wrote to the stream and, for standard output, closes it (nothing may
// write it afterwards), so that every failure up to its close is seen; returns the reason of the
// first failure ("No space left on device"), or nothing when every write arrived.
std::optional<std::string> finishOutput(std::FILE* stream);

// Terminal columns of a UTF-8 text (East Asian wide characters take two: displayWidth).
std::size_t columns(const std::string& text);

// The text cut to its first width columns, never inside a character nor half of a wide one.
std::string cutToColumns(std::string text, std::size_t width);

// The text filled up with blanks to width columns (in front of it when right-aligned).
std::string pad(const std::string& text, std::size_t width, bool right = false);

// A message of several lines on one, the lines joined by " / " (for a table cell).
std::string oneLine(std::string text);

// A failure's message as the converter shows it.
inline std::string errorText(const std::exception& e) {
    return e.what();
}

} // namespace convert

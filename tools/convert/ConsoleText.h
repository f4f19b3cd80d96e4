#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>

// Plain text output of the converter: tables in columns, messages on one line.
namespace convert {

// Writes the text as it is (no conversion, no added line end).
void print(std::FILE* stream, const std::string& text);

// Terminal columns of a UTF-8 text, taking every character as one column wide.
std::size_t columns(const std::string& text);

// The text cut to its first width columns, never inside a character.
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

#pragma once

#include <optional>
#include <string>
#include <vector>

// The files the converter writes (the report, the change map).
namespace convert {

// The name that stands for standard output instead of a file.
inline constexpr const char* kStandardOutput = "-";

// Whether two paths name the same file however they are written: the same file of the system
// (device and file number: links, "..", relative or absolute) when both exist, else the same
// absolute path after "." and ".." and links of its existing part are resolved (letter case
// ignored on Windows, whose file names ignore it).
bool sameFile(const std::string& one, const std::string& other);

// Whether the file can be written, checked before anything changes; a file that did not exist is
// not left behind. `what` names the file in the message ("report file").
std::optional<std::string> checkWritable(const std::string& file, const std::string& what);

// Writes the text as the whole file, checked up to its close; on failure returns the message.
std::optional<std::string> writeFile(const std::string& file, const std::string& text,
                                     const std::string& what);

} // namespace convert

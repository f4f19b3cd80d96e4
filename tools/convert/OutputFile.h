#pragma once

#include <optional>
#include <string>

// The files the converter writes (the report, the change map).
namespace convert {

// Whether the file can be written, checked before anything changes; a file that did not exist is
// not left behind. `what` names the file in the message ("report file").
std::optional<std::string> checkWritable(const std::string& file, const std::string& what);

// Writes the text as the whole file; on failure returns the message.
std::optional<std::string> writeFile(const std::string& file, const std::string& text,
                                     const std::string& what);

} // namespace convert

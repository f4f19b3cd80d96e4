#pragma once

#include "convert/ConvertTargets.h"
#include "convert/Output.h"

#include "engine/UndoRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The files that make a conversion safe to run and to take back: the backup the converter makes
// before it, and the undo record it writes before the commit.
namespace convert {

// A file the run made, for the summary and --verbose.
struct SavedFile {
    std::string path;                   // as the machine that wrote it names it
    std::optional<std::uintmax_t> size; // unknown for a backup a server wrote elsewhere
};

// "SHOP1-20261219-181500Z": the entry's name (characters a file name cannot hold as "_") and the
// time, UTC, to the second.
std::string savedFileStem(const std::string& label, std::chrono::system_clock::time_point time);

// "2026-12-19 18:15:00 UTC".
std::string utcText(std::chrono::system_clock::time_point time);

// "12.3 MB", "850 bytes"; "size not known here" without one.
std::string sizeText(const std::optional<std::uintmax_t>& size);

// The lines that name a run's backup and undo record with their sizes, each led by `indent`;
// empty when it made neither.
std::string savedFilesLines(const std::optional<SavedFile>& backup,
                            const std::optional<SavedFile>& undoRecord, const std::string& indent);

// Backs the target's database up into folder through its engine's services manager (a folder
// of the machine that runs the server, for a server location). A backup made here is written
// in a private folder of its own inside folder and moved to its final name once whole, never
// over anything already there (a file, or a link someone planted): a file with the final name is
// always a complete backup, and nothing the guard keeps is written. Throws with the service's
// message when it fails.
SavedFile makeBackup(const Target& target, const std::string& folder,
                     std::chrono::system_clock::time_point time, const OutputGuard& guard);

// Writes the record that `write` hands to its writer (all but the closing line) into folder as
// an output of the call (never over what the guard keeps, never through a link), synced and put
// in its place whole, then reads it back and checks every line and the check sum against what
// was written. Throws when any of it fails (the file is then gone).
SavedFile writeUndoRecord(const Target& target, const std::string& folder,
                          std::chrono::system_clock::time_point time, const OutputGuard& guard,
                          const std::function<void(engine::RecordWriter&)>& write);

// The first free name "stem" + extension, or "stem-2" + extension and on, in folder: a name with
// anything at it (a file, a folder, a link, even one that leads nowhere) is taken, and so is one
// the guard keeps (another output of the call).
std::string freeSavedFileName(const std::string& folder, const std::string& stem,
                              const std::string& extension, const OutputGuard& guard,
                              const std::string& what);

// The record read from file, line by line; throws engine::UndoRecordError, or a failure naming
// the file. With keepRows false only checked: the check sum of its lines is returned.
engine::UndoRecord readUndoRecord(const std::string& file);
std::uint32_t checkUndoRecord(const std::string& file);

} // namespace convert

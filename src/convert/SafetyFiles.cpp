#include "convert/SafetyFiles.h"

#include "convert/Output.h"

#include "data/DatabaseLocation.h"
#include "data/Services.h"
#include "platform/FileSystem.h"
#include "platform/Interrupt.h"
#include "platform/TextConv.h"
#include "suite/Exceptions.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace convert {

namespace {

constexpr const char* kBackupExtension = ".fbk";
constexpr const char* kUnfinished = ".part";
constexpr const char* kRecordExtension = ".undo.txt";

// The time's UTC calendar date and clock time, "%04d%02d%02d"-ready.
struct UtcParts {
    int year, month, day, hour, minute, second;
};

UtcParts utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    return {int(date.year()),
            static_cast<int>(unsigned(date.month())),
            static_cast<int>(unsigned(date.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count())};
}

// A folder and a name joined as the machine that writes the file expects: with the folder's own
// delimiter.
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    const char last = folder.back();
    if (last == '/' || last == '\\')
        return folder + name;
    const bool windows =
        folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
    return folder + (windows ? "\\" : "/") + name;
}

// Each line of the backup's output is a moment to honour a stop: the backup is left unfinished
// (a server finishes it on its own; an unfinished file here is removed).
void stopWhenAsked(const std::string&) {
    platform::throwIfInterrupted();
}

std::optional<std::uintmax_t> localSize(const std::string& path) {
    std::error_code error;
    const auto size =
        std::filesystem::file_size(platform::toFsPath(platform::fromUtf8(path)), error);
    if (error)
        return std::nullopt;
    return size;
}

} // namespace

std::string savedFileStem(const std::string& label, std::chrono::system_clock::time_point time) {
    // A location names its file by the last part of its path, without the extension.
    std::string base = label;
    if (const auto slash = base.find_last_of("/\\:"); slash != std::string::npos) {
        base = base.substr(slash + 1);
        if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0)
            base.resize(dot);
    }
    std::string name;
    for (const unsigned char c : base)
        name += std::isalnum(c) || c == '-' || c == '_' || c == '.' || c >= 0x80
                    ? static_cast<char>(c)
                    : '_';
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    const UtcParts t = utc(time);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02dZ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return name + stamp;
}

std::string utcText(std::chrono::system_clock::time_point time) {
    const UtcParts t = utc(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string sizeText(const std::optional<std::uintmax_t>& size) {
    if (!size)
        return "size not known here";
    if (*size < 1024)
        return std::to_string(*size) + " bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(*size) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string savedFilesLines(const std::optional<SavedFile>& backup,
                            const std::optional<SavedFile>& undoRecord, const std::string& indent) {
    std::string text;
    if (backup)
        text += indent + "Backup: " + backup->path + " (" + sizeText(backup->size) + ")\n";
    if (undoRecord)
        text +=
            indent + "Undo record: " + undoRecord->path + " (" + sizeText(undoRecord->size) + ")\n";
    return text;
}

SavedFile makeBackup(const Target& target, const std::string& folder,
                     std::chrono::system_clock::time_point time) {
    const std::string stem = savedFileStem(target.label, time);
    const bool here = data::isLocalLocation(target.server);
    std::string file = joined(folder, stem + kBackupExtension);
    if (!here) {
        // The server writes where it runs: the name is all this side can choose.
        data::backupDatabase(target.server, platform::fromUtf8(file), stopWhenAsked);
        return {file, localSize(file)};
    }
    const auto folderPath = platform::toFsPath(platform::fromUtf8(folder));
    if (!std::filesystem::is_directory(folderPath))
        throw suite::Error("the backup folder " + folder + " does not exist");
    for (int n = 2; std::filesystem::exists(platform::toFsPath(platform::fromUtf8(file))); ++n)
        file = joined(folder, stem + "-" + std::to_string(n) + kBackupExtension);
    const std::string unfinished = file + kUnfinished;
    const auto unfinishedPath = platform::toFsPath(platform::fromUtf8(unfinished));
    try {
        data::backupDatabase(target.server, platform::fromUtf8(unfinished), stopWhenAsked);
        std::filesystem::rename(unfinishedPath, platform::toFsPath(platform::fromUtf8(file)));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(unfinishedPath, ignored);
        throw;
    }
    return {file, localSize(file)};
}

SavedFile writeUndoRecord(const Target& target, const std::string& folder,
                          std::chrono::system_clock::time_point time,
                          const std::function<void(engine::RecordWriter&)>& write) {
    const auto folderPath = platform::toFsPath(platform::fromUtf8(folder));
    if (!std::filesystem::is_directory(folderPath))
        throw suite::Error("the undo record folder " + folder + " does not exist");
    const std::string stem = savedFileStem(target.label, time);
    std::string file = joined(folder, stem + kRecordExtension);
    for (int n = 2; std::filesystem::exists(platform::toFsPath(platform::fromUtf8(file))); ++n)
        file = joined(folder, stem + "-" + std::to_string(n) + kRecordExtension);

    std::uint32_t written = 0;
    std::uint64_t size = 0;
    {
        Output output =
            Output::open(file, "undo record", OutputGuard::forCall({target}), false, nullptr);
        engine::RecordWriter writer([&output](std::string_view piece) { output.write(piece); });
        write(writer);
        writer.finish();
        if (const auto problem = output.finish())
            throw suite::Error("cannot write the undo record " + file + ": " + *problem);
        written = writer.checksum();
        size = writer.bytes();
    }
    // What is on the disk is what an undo will read.
    try {
        if (checkUndoRecord(file) != written)
            throw suite::Error("the undo record " + file + " does not read back as written");
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(platform::toFsPath(platform::fromUtf8(file)), ignored);
        throw;
    }
    return {file, size};
}

namespace {

engine::RecordReader readLines(const std::string& file, bool keepRows) {
    std::ifstream in(platform::toFsPath(platform::fromUtf8(file)), std::ios::binary);
    if (!in)
        throw suite::Error("cannot read the undo record " + file + ": " + std::strerror(errno));
    engine::RecordReader reader(keepRows);
    std::string line;
    while (std::getline(in, line)) {
        // A last line without its line feed: the file was cut short.
        if (in.eof())
            throw engine::UndoRecordError(
                "the record is cut short: it does not end with its closing line");
        reader.line(line);
    }
    if (in.bad())
        throw suite::Error("cannot read the undo record " + file);
    return reader;
}

} // namespace

engine::UndoRecord readUndoRecord(const std::string& file) {
    return readLines(file, true).finish();
}

std::uint32_t checkUndoRecord(const std::string& file) {
    engine::RecordReader reader = readLines(file, false);
    const std::uint32_t sum = reader.checksum();
    reader.finish();
    return sum;
}

} // namespace convert

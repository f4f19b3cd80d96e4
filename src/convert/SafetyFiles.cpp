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
#include <mutex>
#include <random>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace convert {

namespace {

constexpr const char* kBackupExtension = ".fbk";
constexpr const char* kUnfinished = ".part";
constexpr const char* kRecordExtension = ".undo.txt";
constexpr const char* kBackupFile = "backup file";
constexpr const char* kRecordFile = "undo record";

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

// Whether anything is at the name, a link that leads nowhere included.
// The names this process chose: a run beside it (--jobs) never takes one of them, even before
// its file is there, nor one that differs only in the letters' case (one file on Windows).
std::mutex gClaimedMutex;
std::set<std::string> gClaimed;

std::string claimed(const std::string& file) {
    std::error_code error;
    const auto whole =
        std::filesystem::absolute(platform::toFsPath(platform::fromUtf8(file)), error);
    std::string key =
        error ? file : platform::toUtf8(platform::fromFsPath(whole.lexically_normal()));
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool taken(const std::string& file) {
    std::error_code error;
    const auto status =
        std::filesystem::symlink_status(platform::toFsPath(platform::fromUtf8(file)), error);
    return std::filesystem::exists(status) ||
           (error && error != std::errc::no_such_file_or_directory);
}

// Moves the file to the name unless anything is there already: 0, or the system's error number
// (EEXIST when the name is taken).
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
#else
    // A second name made without following anything at the target, then the first one gone.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    const int error = errno;
    if (error == EEXIST)
        return EEXIST;
    // A file system without hard links: the name was free a moment ago.
    if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP)
        return error;
    std::error_code status;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, status)))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

// A folder made for this run alone (named after `lead`, with a random part), removed with what
// it holds when it goes.
class PrivateFolder {
public:
    PrivateFolder(const std::filesystem::path& parent, const std::string& lead) {
        std::random_device random;
        for (int tries = 0; tries < 100; ++tries) {
            char tag[16];
            std::snprintf(tag, sizeof tag, "-%08x", static_cast<unsigned>(random()));
            const auto path =
                parent / platform::toFsPath(platform::fromUtf8(lead + tag + kUnfinished));
#ifdef _WIN32
            if (CreateDirectoryW(path.c_str(), nullptr)) {
                fPath = path;
                return;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS)
                break;
#else
            if (::mkdir(path.c_str(), 0700) == 0) {
                fPath = path;
                return;
            }
            if (errno != EEXIST)
                throw suite::Error("cannot write into the backup folder " +
                                   platform::toUtf8(platform::fromFsPath(parent)) + ": " +
                                   std::strerror(errno));
#endif
        }
        throw suite::Error("cannot write into the backup folder " +
                           platform::toUtf8(platform::fromFsPath(parent)));
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::filesystem::path& path() const {
        return fPath;
    }

private:
    std::filesystem::path fPath;
};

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

std::string freeSavedFileName(const std::string& folder, const std::string& stem,
                              const std::string& extension, const OutputGuard& guard,
                              const std::string& what) {
    // A refusal that holds for every name (a database that cannot be told apart) is told after
    // a few names.
    int refused = 0;
    const std::lock_guard lock(gClaimedMutex);
    for (int n = 1; n <= 1000; ++n) {
        const std::string file =
            joined(folder, n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension);
        if (gClaimed.count(claimed(file)) || taken(file))
            continue;
        const auto refusal = guard.refusal(file, what);
        if (!refusal) {
            gClaimed.insert(claimed(file));
            return file;
        }
        if (++refused == 3)
            throw suite::Error(*refusal);
    }
    throw suite::Error("no free name for the " + what + " " + joined(folder, stem + extension));
}

SavedFile makeBackup(const Target& target, const std::string& folder,
                     std::chrono::system_clock::time_point time, const OutputGuard& guard) {
    const std::string stem = savedFileStem(target.label, time);
    const bool here = data::isLocalLocation(target.server);
    if (!here) {
        // The server writes where it runs: the name is all this side can choose.
        const std::string file = joined(folder, stem + kBackupExtension);
        data::backupDatabase(target.server, platform::fromUtf8(file), stopWhenAsked);
        return {file, localSize(file)};
    }
    const auto folderPath = platform::toFsPath(platform::fromUtf8(folder));
    if (!std::filesystem::is_directory(folderPath))
        throw suite::Error("the backup folder " + folder + " does not exist");
    // The engine opens the file by its name and would follow a link: it writes only inside a
    // folder that this run made and no one else may enter.
    const PrivateFolder aside(folderPath, "." + stem + kBackupExtension);
    const std::filesystem::path written = aside.path() / (stem + kBackupExtension);
    data::backupDatabase(target.server, platform::fromFsPath(written), stopWhenAsked);
    // Whatever took a name meanwhile keeps it: the backup takes the next free one.
    for (int tries = 0;; ++tries) {
        const std::string file =
            freeSavedFileName(folder, stem, kBackupExtension, guard, kBackupFile);
        if (auto refusal = guard.refusal(file, kBackupFile))
            throw suite::Error(*refusal);
        const int error =
            moveWithoutReplacing(written, platform::toFsPath(platform::fromUtf8(file)));
        if (error == 0)
            return {file, localSize(file)};
        if (error != EEXIST || tries >= 100)
            throw suite::Error("cannot put the backup in its place as " + file + ": " +
                               std::strerror(error));
    }
}

SavedFile writeUndoRecord(const Target& target, const std::string& folder,
                          std::chrono::system_clock::time_point time, const OutputGuard& guard,
                          const std::function<void(engine::RecordWriter&)>& write) {
    const auto folderPath = platform::toFsPath(platform::fromUtf8(folder));
    if (!std::filesystem::is_directory(folderPath))
        throw suite::Error("the undo record folder " + folder + " does not exist");
    const std::string file = freeSavedFileName(folder, savedFileStem(target.label, time),
                                               kRecordExtension, guard, kRecordFile);

    std::uint32_t written = 0;
    std::uint64_t size = 0;
    {
        Output output = Output::open(file, kRecordFile, guard, false, nullptr);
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

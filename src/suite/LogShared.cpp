/*
 * Decides where the log goes, stamps its lines and writes them, and works out ISO week numbers.
 * Time comes through now(), which asks the replaceable clock and otherwise the system, so
 * appendLine stamps its lines from whatever setClock installed. The one-argument logFolderText
 * gathers the facts about this process and leaves the choice to the other overload, which depends
 * only on its arguments. No file stays open between calls.
 */
#include "suite/LogShared.h"

#include "platform/AnsiCodePage.h"
#include "platform/FileSystem.h"
#include "platform/TextConv.h"
#include "platform/UserFolders.h"
#include "suite/InOutError.h"

#include <cerrno>
#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace suite::logging {

IsoWeek isoWeekOf(int year, int month, int day) {
    using namespace std::chrono;
    // Stepping back by the weekday index reaches Monday, and three days on lies the Thursday.
    // Friday 2021-01-01 has index 4, giving Thursday 2020-12-31; that is 365 days after 1 January
    // 2020, and 365 / 7 + 1 makes it week 53 of 2020.
    const sys_days date{std::chrono::year{year} / month / day};
    // Monday = 0 ... Sunday = 6; the week's Thursday decides its year.
    const unsigned weekdayIndex = (weekday{date}.iso_encoding() - 1);
    const sys_days thursday = date - days{weekdayIndex} + days{3};
    const std::chrono::year isoYear = year_month_day{thursday}.year();
    const sys_days firstDay{isoYear / January / 1};
    const int week = static_cast<int>((thursday - firstDay).count() / 7 + 1);
    return {static_cast<int>(isoYear), week};
}

namespace {
// Shared by the whole process and not locked: set it only while no other thread calls now().
Clock gClock;

// Keeps the last two decimal digits of a non-negative value, so 7 becomes "07".
void appendTwoDigits(std::u16string& out, int value) {
    out.push_back(static_cast<char16_t>(u'0' + value / 10 % 10));
    out.push_back(static_cast<char16_t>(u'0' + value % 10));
}
} // namespace

void setClock(Clock clock) {
    gClock = std::move(clock);
}

platform::LocalDateTime now() {
    return gClock ? gClock() : platform::localNow();
}

std::u16string timeStamp(const platform::LocalDateTime& at) {
    const std::u16string separator = platform::timeSeparator();
    std::u16string out;
    appendTwoDigits(out, at.year % 100);
    out.push_back(u'-');
    appendTwoDigits(out, at.month);
    out.push_back(u'-');
    appendTwoDigits(out, at.day);
    out.push_back(u' ');
    appendTwoDigits(out, at.hour);
    out.append(separator);
    appendTwoDigits(out, at.minute);
    out.append(separator);
    appendTwoDigits(out, at.second);
    return out;
}

std::u16string logFolderText(std::u16string_view modulePath, const LogPlace& place) {
#ifndef _WIN32
    // With state folder "/srv/state" an installed program run by an ordinary user gets
    // "/srv/state/vellicor/logs"; a delimiter already at the end is not doubled.
    if (place.installed) {
        if (place.administrator)
            return u"/var/log/vellicor";
        // Must come before folder.back(), which is undefined on an empty string.
        if (place.stateFolder.empty())
            return u"";
        std::u16string folder = place.stateFolder;
        if (folder.back() != platform::kPathDelim)
            folder.push_back(platform::kPathDelim);
        return folder + u"vellicor/logs";
    }
#else
    (void)place; // every Windows program logs beside itself
#endif
    return platform::extractFilePath(modulePath) + u"logs";
}

std::u16string logFolderText(std::u16string_view modulePath) {
    LogPlace place;
#ifndef _WIN32
    place.installed = platform::isInstalledProgram(platform::toFsPath(modulePath));
    // The effective user counts, because its rights decide whether files can be created.
    place.administrator = ::geteuid() == 0;
    place.stateFolder = platform::fromFsPath(platform::userStateFolder());
#endif
    return logFolderText(modulePath, place);
}

void createEmptyIfMissing(std::u16string_view path) noexcept {
    // Conversions and string copies may throw, and an exception leaving a noexcept function would
    // end the program.
    try {
        if (platform::fileExists(path))
            return;
#ifdef _WIN32
        const std::u16string name(path);
        HANDLE file =
            CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_WRITE,
                        FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
#else
        // O_EXCL: a file made by somebody else in the meantime stays as it is.
        const int fd =
            ::open(platform::toUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
#endif
    } catch (...) {
    }
}

void appendLine(std::u16string_view path, std::u16string_view message) {
    // The complete line is converted before the file is opened, so other writers are kept out only
    // while the bytes are written.
    std::u16string line = timeStamp(now());
    line.push_back(u' ');
    line.append(message);
    line.append(u"\r\n");
    const std::string bytes = platform::toAnsi(line);

#ifdef _WIN32
    constexpr std::size_t kMaxPath = 259;
    // A name of 259 characters still passes; one of 260 throws before anything is opened.
    if (path.size() > kMaxPath)
        throw EInOutError(ERROR_PATH_NOT_FOUND);
    const std::u16string name(path);
    HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), FILE_APPEND_DATA,
                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    FlushFileBuffers(file);
    CloseHandle(file);
#else
    const int fd =
        ::open(platform::toUtf8(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Only this error is passed on to the caller; any other refusal to open drops the line.
        if (errno == ENAMETOOLONG)
            throw EInOutError(ENAMETOOLONG);
        return;
    }
    // Writers of the log take the file exclusively for one line; one that finds it taken drops
    // its line, as it would under a sharing mode that admits readers only.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // A write may take fewer bytes than offered. If 25 of 40 go out, the next turn offers the
        // remaining 15; an interrupted call is repeated from the same place.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
#endif
}

} // namespace suite::logging

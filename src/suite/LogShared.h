#pragma once

#include "platform/LocalTime.h"
#include "suite/Exceptions.h"

#include <functional>
#include <string>
#include <string_view>

// What the two log units share: the clock, ISO weeks, the line format and the file writes.
namespace suite::logging {

struct IsoWeek {
    int year; // the ISO 8601 week-numbering year
    int week; // 1-53; week 1 holds the year's first Thursday, weeks begin on Monday

    friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};

IsoWeek isoWeekOf(int year, int month, int day);

// The local clock the log units read. An empty function restores the system's clock.
using Clock = std::function<platform::LocalDateTime()>;
void setClock(Clock clock);
platform::LocalDateTime now();

// "yy-mm-dd hh:nn:ss" with the user's regional time separator.
std::u16string timeStamp(const platform::LocalDateTime& at);

// What decides where an installed program keeps its log.
struct LogPlace {
    bool installed = false;     // the program was put where it is by the install step
    bool administrator = false; // the process runs as root
    std::u16string stateFolder; // the user's state folder (platform::userStateFolder)
};

// The log folder, as a folder text without its last delimiter. A program run where it was
// built (and every program on Windows) logs into "logs" beside itself. An installed one never
// writes into its program folder: root logs into /var/log/vellicor, anybody else into
// vellicor/logs below their state folder (nothing is logged without one: the folder text is
// then empty, which names the root folder, where an ordinary user cannot write).
std::u16string logFolderText(std::u16string_view modulePath, const LogPlace& place);
// The same for this process: the marker beside the program, its user and their folders.
std::u16string logFolderText(std::u16string_view modulePath);

// Creates the file empty when nothing exists under the name. Every failure is ignored.
void createEmptyIfMissing(std::u16string_view path) noexcept;

// Appends the time stamp, a blank, the message and CR LF, in the system's 8-bit encoding, within
// one open-write-close cycle that lets other processes read the file but keeps other writers out.
//
// A file name the operating system refuses as too long throws suite::EInOutError (here the
// system's own limit, ENAMETOOLONG; on Windows a name longer than 259 characters, error code 3).
// Any other failure (read-only folder, another writer, full disk) loses the line silently.
void appendLine(std::u16string_view path, std::u16string_view message);

// The single log object a unit keeps. A second object, and the destruction of any object other
// than the kept one, fail with the silent abort.
template <class Log>
class InstanceSlot {
public:
    Log* adopt(Log* log) {
        if (fInstance) {
            delete log;
            throw suite::EAbort();
        }
        fInstance = log;
        return log;
    }
    void destroy(Log* log) {
        if (log != fInstance)
            throw suite::EAbort();
        fInstance = nullptr;
        delete log;
    }
    void finalize() {
        if (fInstance)
            destroy(fInstance);
    }
    Log* get() const { return fInstance; }

private:
    Log* fInstance = nullptr;
};

} // namespace suite::logging

#pragma once

#include "suite/LogShared.h"

#include <string>
#include <string_view>

// The suite's log: time-stamped lines in a weekly file in the folder "logs" beside the program.
namespace uLog {

class CLog {
public:
    // Makes the unit's single instance. On the way it creates the log folder and the current
    // week's file, empty, when missing (failures ignored). While the unit holds an instance, a
    // further one is refused with suite::EAbort.
    static CLog* create();

    // Frees the object when it is the unit's instance; any other object is left alone and
    // suite::EAbort is thrown.
    void Destroy();

    // Appends one line to the current week's file. Write failures are silent; a file name the
    // system refuses as too long throws suite::EInOutError.
    void logMessage(std::u16string_view message) const;

    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

protected:
    friend class suite::logging::InstanceSlot<CLog>;
    // Objects are made by create() and freed by Destroy().
    CLog();
    virtual ~CLog();

private:
    // Log folder (created when missing) + module file name + ISO year (4 digits) + ISO week
    // (2 digits) + ".log", for the current local date.
    std::u16string GetFileName() const;
};

// The unit's instance, or null.
CLog* instance();

// Start-up of the unit: creates the instance.
void initialize();
// Shut-down of the unit: frees the instance.
void finalize();

} // namespace uLog

#pragma once

#include "testsupport/ProgramRun.h"

#include <memory>
#include <string>

namespace testsupport {

// A private X display with a real window manager: Xvfb on a free display number and openbox on
// it, both started by the constructor and stopped by the destructor, each by its own pid.
class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return fError.empty(); }
    const std::string& error() const { return fError; }
    const std::string& display() const { return fDisplay; } // ":N"

private:
    void startServer();
    void startWindowManager();
    bool windowManagerRunning() const;

    std::unique_ptr<Program> fServer;
    std::unique_ptr<Program> fWindowManager;
    std::string fDisplay;
    std::string fError;
};

} // namespace testsupport

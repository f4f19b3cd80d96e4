#pragma once

#include "platform/AppHost.h"

#include <string>
#include <vector>

namespace testsupport {

// An application object for tests: reports a chosen executable path and records the icons it is
// given. Installed for its lifetime; the default host comes back on destruction.
class TestAppHost : public platform::AppHost {
public:
    explicit TestAppHost(std::u16string exe = {}) : fExe(std::move(exe)) {
        platform::installAppHost(this);
    }
    ~TestAppHost() override { platform::installAppHost(nullptr); }
    TestAppHost(const TestAppHost&) = delete;
    TestAppHost& operator=(const TestAppHost&) = delete;

    void setExeName(std::u16string exe) { fExe = std::move(exe); }
    std::u16string exeName() const override { return fExe; }
    void setIcon(const std::u16string& path) override { fIcons.push_back(path); }

    const std::vector<std::u16string>& icons() const { return fIcons; }

private:
    std::u16string fExe;
    std::vector<std::u16string> fIcons;
};

} // namespace testsupport

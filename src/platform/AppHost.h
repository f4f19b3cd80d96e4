#pragma once

#include <string>

namespace platform {

// What the core needs of the application object. The desktop program installs a Qt
// implementation at start; without one a plain default serves (tests, command-line tools).
class AppHost {
public:
    virtual ~AppHost() = default;

    // Full path of the running program, as the application object reports it.
    virtual std::u16string exeName() const;
    // The application title ("" until a front end sets one).
    virtual std::u16string title() const;
    // Loads an icon file as the application's icon. The default has no icon to replace.
    virtual void setIcon(const std::u16string& path);
    // Lets pending window messages run. Nothing to do without a window system.
    virtual void processMessages();
};

// The installed application object, never null. install(nullptr) restores the default.
AppHost& appHost();
void installAppHost(AppHost* host);

} // namespace platform

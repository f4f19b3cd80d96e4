// Vellicor on Windows: converts a shop's point-of-sale screen layout to the new numbering.

#include "app/win32/Application.h"
#include "app/win32/Vellicor.h"

#include <windows.h>

#include <clocale>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The client library opens database paths with non-ASCII characters only in the user's
    // locale.
    std::setlocale(LC_ALL, "");
    app::TApplication application;
    return app::runVellicor(application);
}

#include "platform/ProgramLocale.h"

#include <clocale>
#include <cstring>

namespace platform {

void useEnvironmentLocale() {
    std::setlocale(LC_ALL, "");
#ifndef _WIN32
    // With no locale in the environment (cron, a bare ssh session, a service) the C locale's
    // ASCII would make every non-ASCII file name untranslatable; its UTF-8 form keeps the C rules
    // for everything else.
    const char* text = std::setlocale(LC_CTYPE, nullptr);
    if (text != nullptr && (std::strcmp(text, "C") == 0 || std::strcmp(text, "POSIX") == 0))
        std::setlocale(LC_CTYPE, "C.UTF-8");
#endif
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform

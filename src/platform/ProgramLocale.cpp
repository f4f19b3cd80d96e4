#include "platform/ProgramLocale.h"

#include <clocale>

namespace platform {

void useEnvironmentLocale() {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform

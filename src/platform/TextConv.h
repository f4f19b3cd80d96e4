#pragma once

#include <string>
#include <string_view>

namespace platform {

// The core keeps texts as UTF-16; files, the database client and the terminal speak UTF-8.
// Ill-formed input never throws: an unpaired surrogate or a broken UTF-8 sequence becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace platform

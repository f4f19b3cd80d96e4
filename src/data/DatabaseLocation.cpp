#include "data/DatabaseLocation.h"

#include "platform/AsciiText.h"

namespace data {

bool isLocalLocation(std::u16string_view location) {
    if (location.starts_with(u"\\\\") || location.starts_with(u"//"))
        return false;
    const size_t colon = location.find(u':');
    if (colon == std::u16string_view::npos)
        return true;
    // A one-letter name before the colon is a drive, whatever follows it: "C://x" is a file.
    return colon == 1 && platform::isAsciiLetter(location[0]);
}

std::string noEmbeddedEngineMessage(const std::string& clientMessage, const std::string& file) {
    return clientMessage +
           ": this Firebird client library has no embedded engine to open a database file "
           "itself; name the database through its Firebird server instead (for example "
           "localhost:" +
           file + ")";
}

} // namespace data

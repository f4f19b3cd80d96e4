#pragma once

#include <string_view>

namespace data {

// Whether a database location names a file of this machine, opened with the embedded engine,
// rather than a database behind a server. A plain path is local, also one beginning with a
// drive letter ("C:\...", "c:/..."). "host:path", "host/port:path", "\\host\path", "//host/path"
// and protocol forms ("inet://...", "xnet://...") go through a server.
bool isLocalLocation(std::u16string_view location);

} // namespace data

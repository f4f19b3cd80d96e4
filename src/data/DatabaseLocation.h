#pragma once

#include <string>
#include <string_view>

namespace data {

// Whether a database location names a file of this machine, opened with the embedded engine,
// rather than a database behind a server. A plain path is local, also one beginning with a
// drive letter ("C:\...", "c:/..."). "host:path", "host/port:path", "\\host\path", "//host/path"
// and protocol forms ("inet://...", "xnet://...") go through a server.
bool isLocalLocation(std::u16string_view location);

// The message for a file location that no provider of the client library could open: the
// library has no embedded engine (Windows, where Vellicor's client comes without one, or a
// client installed without the server's engine). Says so and how to reach the file instead,
// after the client's own text.
std::string noEmbeddedEngineMessage(const std::string& clientMessage, const std::string& file);

} // namespace data

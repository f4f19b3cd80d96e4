#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The engine's services manager: a backup and a restore made by Firebird itself, on the machine
// that holds the database (the server's for a server location, the embedded engine's in this
// process for a plain path).
namespace data {

// A database location split into where its services manager is and the database as that one
// names it: "host/port:/srv/shop.fdb" is the services manager "host/port:service_mgr" with the
// database "/srv/shop.fdb"; a plain path is the embedded engine's with the path itself.
struct ServiceLocation {
    std::string manager;  // UTF-8
    std::string database; // UTF-8
    bool embedded = false;
};
ServiceLocation serviceLocation(const std::u16string& location);

// Called with each line of the service's output, as it comes.
using ServiceLines = std::function<void(const std::string& line)>;

// Backs the database at location up into backupFile, a path on the machine that runs the
// services manager (for a server location: where the server runs). Returns when the backup has
// ended; a backup that fails (a folder that does not exist, a full disk, a database that cannot
// be read) throws EDatabaseError with the service's message. The user name and password are the
// connection's (connectionUserName, connectionPassword).
void backupDatabase(const std::u16string& location, const std::u16string& backupFile,
                    const ServiceLines& lines = {});

// Restores backupFile into a new database at location (never over an existing one).
void restoreDatabase(const std::u16string& backupFile, const std::u16string& location,
                     const ServiceLines& lines = {});

} // namespace data

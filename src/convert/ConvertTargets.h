#pragma once

#include "convert/ConvertOptions.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Which databases a call works on: the suite's settings, or what the command line names.
namespace convert {

// One configured database of the settings' list.
struct DatabaseEntry {
    std::u16string name;
    std::u16string localPath;
    std::u16string serverPath;
    bool current = false;
};

// The database list of the suite's settings (through getDBDetails), with the current database
// marked. Registry failures pass on.
std::vector<DatabaseEntry> configuredDatabases();

// One database to convert.
struct Target {
    std::string label;     // UTF-8: the entry name, else the location
    bool current = false;  // found through the data module's own lookup of the settings
    bool named = false;    // with current: the label is the entry name the settings give
    std::u16string server; // the location handed to the connection
    std::u16string local;  // the file as this machine sees it
    // The label of an earlier target of the call that is the same database: this one is named
    // as its duplicate and not converted again.
    std::string duplicateOf;
};

// The targets the options name; a usage problem or a registry failure ends the call with its code.
// An empty list with kExitSuccess is a call with nothing to do (no failure in a --failed-in
// summary): the message says so.
struct Targets {
    std::vector<Target> list;
    int failure = kExitSuccess;
    std::string message;
};

// The entry names of a --databases-from file's text: one a line, blanks around a name and empty
// lines and lines beginning with "#" left out.
std::vector<std::string> namesOfListFile(std::string_view text);

// Whether two targets are certainly one database: the same file of this machine (however its
// path is written), or the same server location (the host's letter case, port and loopback
// names aside). Entries that only may be one (mayShareFile) are kept apart but both run.
bool sameDatabase(const Target& one, const Target& other);

// Marks each target that is the same database as an earlier one (duplicateOf).
void markDuplicates(std::vector<Target>& targets);

Targets resolveTargets(const Options& options);

// A location through a server, taken apart: its host in lower case (the names of this machine's
// loopback made one: "localhost") and the path the server opens.
struct ServerLocation {
    std::string host;
    std::string path;
};
ServerLocation serverLocation(const std::u16string& location);

// Whether a host (as serverLocation gives it) is this machine: its loopback or its own name, so
// that the server's path is a path of this machine too.
bool isThisMachine(const std::string& host);

// Whether two targets may name one database file, so that their runs must not overlap: the same
// server location (letter case, the port and the name of this machine's loopback aside), or the
// same file of this machine however its path is written (links, "..", a server on this machine).
bool mayShareFile(const Target& one, const Target& other);

// The configured databases as a table on out (--list).
int listDatabases(std::FILE* out);

} // namespace convert

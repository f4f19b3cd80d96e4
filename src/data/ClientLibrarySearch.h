#pragma once

// Internal to the database layer: where the Firebird client library is looked for, in which order,
// and the message when none of the places holds a usable one. Pure: the loader gathers the facts
// (environment, registry, folders) and tries the places; nothing here touches the system.

#include <string>
#include <vector>

namespace data::clientsearch {

// What the loader found out before looking.
struct SearchFacts {
    // The library file named by VELLICOR_FBCLIENT (or by the program); empty: none.
    std::u16string overrideFile;
    // The platform's file name of the library, found by the system's own search, and where that
    // search looks (for the message).
    std::u16string standardName;
    std::string standardSearch;
    // Windows: the root folder of Firebird's default instance as its installer registers it.
    std::u16string registeredInstance;
    // Windows: the Program Files folder of this build's bitness, and the names of the folders
    // in its "Firebird" folder (a Firebird installation is one "Firebird_<major>_<minor>" each).
    std::u16string programFiles;
    std::vector<std::u16string> firebirdFolders;
};

// One place to try: the file to load and where that choice came from.
struct Place {
    std::u16string file;
    std::string source;

    friend bool operator==(const Place&, const Place&) = default;
};

// The places in the order they are tried. An override is the only place: a technician who names a
// file wants that one or a clear refusal, never a different library found elsewhere. Otherwise the
// registered instance, then the installations in Program Files, newest version first, then the
// system's own search for the standard name. A file named twice is tried once.
std::vector<Place> searchOrder(const SearchFacts& facts);

// A place tried and why it was no good ("not found", "a library for another processor", ...).
struct Attempt {
    Place place;
    std::string outcome;
};

// The message that lists every place tried, each with its outcome.
std::string notFoundMessage(const std::vector<Attempt>& attempts);

} // namespace data::clientsearch

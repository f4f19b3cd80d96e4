// The order in which the Firebird client library is looked for, and the message that lists the
// places tried. Pure functions: the same on every system.

#include "data/ClientLibrarySearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using data::clientsearch::Attempt;
using data::clientsearch::Place;
using data::clientsearch::SearchFacts;
using data::clientsearch::searchOrder;

const std::string kOverride = "VELLICOR_FBCLIENT";
const std::string kRegistry = "Firebird's default instance in the registry";
const std::string kProgramFiles = "a Firebird installation in Program Files";
const std::string kSystem = "the program's folder, the system folders and PATH";

struct SearchCase {
    const char* what;
    SearchFacts facts;
    std::vector<Place> expected;
};

class SearchOrder : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchOrder, TriesThePlacesInOrder) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(searchOrder(c.facts), c.expected) << c.what;
}

const SearchFacts kInstalled = {
    .overrideFile = {},
    .standardName = u"fbclient.dll",
    .registeredInstance = u"C:\\Program Files\\Firebird\\Firebird_4_0\\",
    .programFiles = u"C:\\Program Files",
    .firebirdFolders = {u"Firebird_2_5", u"Firebird_10_0", u"Docs", u"Firebird_4_0", u"Firebird_3",
                        u"firebird_3_0", u"Firebird_5_0x", u"Firebird__1", u"Firebird_4_1"},
};

SearchFacts with(SearchFacts facts, void (*change)(SearchFacts&)) {
    change(facts);
    return facts;
}

INSTANTIATE_TEST_SUITE_P(
    ClientLibrary, SearchOrder,
    ::testing::Values(
        SearchCase{"nothing installed: the system's search alone",
                   {.standardName = u"fbclient.dll"},
                   {{u"fbclient.dll", kSystem}}},
        SearchCase{"an override is the only place tried",
                   with(kInstalled, [](SearchFacts& f) { f.overrideFile = u"D:\\fb\\my.dll"; }),
                   {{u"D:\\fb\\my.dll", kOverride}}},
        SearchCase{"the registered instance first (tried once), then the installations newest "
                   "first; names that are no installation are left out",
                   kInstalled,
                   {{u"C:\\Program Files\\Firebird\\Firebird_4_0\\fbclient.dll", kRegistry},
                    {u"C:\\Program Files\\Firebird\\Firebird_10_0\\fbclient.dll", kProgramFiles},
                    {u"C:\\Program Files\\Firebird\\Firebird_4_1\\fbclient.dll", kProgramFiles},
                    {u"C:\\Program Files\\Firebird\\firebird_3_0\\fbclient.dll", kProgramFiles},
                    {u"C:\\Program Files\\Firebird\\Firebird_2_5\\fbclient.dll", kProgramFiles},
                    {u"fbclient.dll", kSystem}}},
        SearchCase{"the registered folder spelt differently is still the same installation",
                   with(kInstalled,
                        [](SearchFacts& f) {
                            f.registeredInstance = u"c:/program files\\\\FIREBIRD\\firebird_10_0";
                            f.firebirdFolders = {u"Firebird_10_0"};
                        }),
                   {{u"c:/program files\\\\FIREBIRD\\firebird_10_0\\fbclient.dll", kRegistry},
                    {u"fbclient.dll", kSystem}}},
        SearchCase{"an instance registered outside Program Files",
                   {.standardName = u"fbclient.dll", .registeredInstance = u"D:\\FB3"},
                   {{u"D:\\FB3\\fbclient.dll", kRegistry}, {u"fbclient.dll", kSystem}}},
        SearchCase{"folder names without a known Program Files folder are not used",
                   with(kInstalled,
                        [](SearchFacts& f) {
                            f.registeredInstance.clear();
                            f.programFiles.clear();
                        }),
                   {{u"fbclient.dll", kSystem}}}));

TEST(ClientLibraryMessage, ListsEveryPlaceWithItsOutcome) {
    const std::vector<Attempt> attempts = {
        {{u"C:\\Program Files\\Firebird\\Firebird_3_0\\fbclient.dll", kRegistry},
         "not a library for this 64-bit program"},
        {{u"fbclient.dll", kSystem}, "not found"},
    };
    EXPECT_EQ(data::clientsearch::notFoundMessage(attempts),
              "The Firebird client library could not be loaded. Looked for it here:\n"
              "- C:\\Program Files\\Firebird\\Firebird_3_0\\fbclient.dll (Firebird's default "
              "instance in the registry): not a library for this 64-bit program\n"
              "- fbclient.dll (the program's folder, the system folders and PATH): not found");
}

} // namespace

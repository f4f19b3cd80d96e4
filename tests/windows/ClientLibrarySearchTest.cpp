// The order in which the Firebird client library is looked for, and the message that lists the
// places tried. Pure functions: the same on every system.

#include "data/ClientLibrarySearch.h"

#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using data::clientsearch::Attempt;
using data::clientsearch::Place;
using data::clientsearch::SearchFacts;
using data::clientsearch::searchOrder;

// Labels that say where a place came from. Only kSystem is also handed to the search, as
// standardSearch in pc(); the other three appear in the expected places alone. notFoundMessage
// prints a label in brackets after the file, so a changed wording also shows in the message test
// below.
const std::string kOverride = "VELLICOR_FBCLIENT";
const std::string kRegistry = "Firebird's default instance in the registry";
const std::string kProgramFiles = "a Firebird installation in Program Files";
const std::string kSystem = "the program's folder, the system folders and PATH";

// One row of the table: facts go in, expected is the whole list that must come out. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores; what is printed when the comparison fails.
struct SearchCase {
    const char* name;
    const char* what;
    SearchFacts facts;
    std::vector<Place> expected;
};

} // namespace

namespace data::clientsearch {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Place. A failed comparison of two lists then shows each place as "file (source)".
void PrintTo(const Place& p, std::ostream* os) {
    *os << platform::toUtf8(p.file) << " (" << p.source << ")";
}
} // namespace data::clientsearch

namespace {

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchOrder : public ::testing::TestWithParam<SearchCase> {};

// Comparing whole vectors checks order and length together: a place too many, a missing one or a
// repeated one fails as a swap does.
TEST_P(SearchOrder, TriesThePlacesInOrder) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(searchOrder(c.facts), c.expected) << c.what;
}

// The facts of a PC: the registered instance, Program Files and the folders in its Firebird folder.
SearchFacts pc(std::u16string registered, std::u16string programFiles = {},
               std::vector<std::u16string> folders = {}) {
    // overrideFile is left untouched, so these facts describe a PC without an override; a case
    // that wants one sets it through with().
    SearchFacts facts;
    facts.standardName = u"fbclient.dll";
    facts.standardSearch = kSystem;
    facts.registeredInstance = std::move(registered);
    facts.programFiles = std::move(programFiles);
    facts.firebirdFolders = std::move(folders);
    return facts;
}

// The folder list is unsorted on purpose. Firebird_10_0 must come before Firebird_4_1, which a
// comparison as text would reverse; Firebird_4_0 is also the registered instance and may appear
// once only; firebird_3_0 counts despite its small letter; Docs, Firebird_3, Firebird_5_0x and
// Firebird__1 must drop out. As pc() reads kSystem during static initialisation, this must stay
// below that constant.
const SearchFacts kInstalled =
    pc(u"C:\\Program Files\\Firebird\\Firebird_4_0\\", u"C:\\Program Files",
       {u"Firebird_2_5", u"Firebird_10_0", u"Docs", u"Firebird_4_0", u"Firebird_3", u"firebird_3_0",
        u"Firebird_5_0x", u"Firebird__1", u"Firebird_4_1"});

// Works on its own copy, so kInstalled stays the same for the other cases. The change is a plain
// function pointer, so the lambdas passed here cannot capture anything.
SearchFacts with(SearchFacts facts, void (*change)(SearchFacts&)) {
    change(facts);
    return facts;
}

INSTANTIATE_TEST_SUITE_P(
    ClientLibrary, SearchOrder,
    ::testing::Values(
        SearchCase{"NothingInstalled",
                   "nothing installed: the system's search alone",
                   pc({}),
                   {{u"fbclient.dll", kSystem}}},
        SearchCase{"OverrideOnly",
                   "an override is the only place tried",
                   with(kInstalled, [](SearchFacts& f) { f.overrideFile = u"D:\\fb\\my.dll"; }),
                   {{u"D:\\fb\\my.dll", kOverride}}},
        SearchCase{"RegisteredThenNewestFirst",
                   "the registered instance first (tried once), then the installations newest "
                   "first; names that are no installation are left out",
                   kInstalled,
                   {{u"C:\\Program Files\\Firebird\\Firebird_4_0\\fbclient.dll", kRegistry},
                    {u"C:\\Program Files\\Firebird\\Firebird_10_0\\fbclient.dll", kProgramFiles},
                    {u"C:\\Program Files\\Firebird\\Firebird_4_1\\fbclient.dll", kProgramFiles},
                    {u"C:\\Program Files\\Firebird\\firebird_3_0\\fbclient.dll", kProgramFiles},
                    {u"C:\\Program Files\\Firebird\\Firebird_2_5\\fbclient.dll", kProgramFiles},
                    {u"fbclient.dll", kSystem}}},
        SearchCase{"SameFolderSpeltDifferently",
                   "the registered folder spelt differently is still the same installation",
                   with(kInstalled,
                        [](SearchFacts& f) {
                            // Differs in case, slash direction, a doubled separator and the
                            // missing one at the end. The expected path keeps this spelling and
                            // only gains the file name.
                            f.registeredInstance = u"c:/program files\\\\FIREBIRD\\firebird_10_0";
                            f.firebirdFolders = {u"Firebird_10_0"};
                        }),
                   {{u"c:/program files\\\\FIREBIRD\\firebird_10_0\\fbclient.dll", kRegistry},
                    {u"fbclient.dll", kSystem}}},
        SearchCase{"RegisteredElsewhere",
                   "an instance registered outside Program Files",
                   pc(u"D:\\FB3"),
                   {{u"D:\\FB3\\fbclient.dll", kRegistry}, {u"fbclient.dll", kSystem}}},
        SearchCase{"NoProgramFilesFolder",
                   "folder names without a known Program Files folder are not used",
                   with(kInstalled,
                        [](SearchFacts& f) {
                            f.registeredInstance.clear();
                            // The folder names stay in the facts, so this shows that they yield
                            // nothing without their parent folder.
                            f.programFiles.clear();
                        }),
                   {{u"fbclient.dll", kSystem}}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(ClientLibraryMessage, ListsEveryPlaceWithItsOutcome) {
    const std::vector<Attempt> attempts = {
        {{u"C:\\Program Files\\Firebird\\Firebird_3_0\\fbclient.dll", kRegistry},
         "not a library for this 64-bit program"},
        {{u"fbclient.dll", kSystem}, "not found"},
    };
    // The text is compared exactly: one line per attempt in the order given, and no line end after
    // the last.
    EXPECT_EQ(data::clientsearch::notFoundMessage(attempts),
              "The Firebird client library could not be loaded. Looked for it here:\n"
              "- C:\\Program Files\\Firebird\\Firebird_3_0\\fbclient.dll (Firebird's default "
              "instance in the registry): not a library for this 64-bit program\n"
              "- fbclient.dll (the program's folder, the system folders and PATH): not found");
}

} // namespace

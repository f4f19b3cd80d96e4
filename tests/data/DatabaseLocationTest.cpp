#include "data/DatabaseLocation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LocationCase {
    std::u16string location;
    bool local;
};

TEST(DatabaseLocation, PlainPathsAndDrivesAreLocalHostsAndProtocolsAreNot) {
    const LocationCase cases[] = {
        {u"/srv/orvo/shop1.fdb", true},
        {u"shop1.fdb", true},
        {u"", true},
        {u"C:\\Orvo\\shop1.fdb", true},
        {u"c:/orvo/shop1.fdb", true},
        // Two slashes after a drive letter are still a path on that drive.
        {u"C://Orvo/shop1.fdb", true},
        {u"localhost:/srv/orvo/shop1.fdb", false},
        {u"localhost/3051:/srv/orvo/shop1.fdb", false},
        {u"server:C:\\Orvo\\shop1.fdb", false},
        {u"10.0.0.5:shop1", false},
        {u"[::1]/3050:/srv/shop1.fdb", false},
        // A one-letter name that is not a letter is a host, not a drive.
        {u"1:/srv/shop1.fdb", false},
        {u"\u00e9:/srv/shop1.fdb", false},
        {u"\\\\server\\orvo\\shop1.fdb", false},
        {u"//server/orvo/shop1.fdb", false},
        {u"inet://localhost:3050//srv/shop1.fdb", false},
        {u"xnet://shop1", false},
    };
    for (const auto& c : cases) {
        const std::string shown(c.location.begin(), c.location.end());
        EXPECT_EQ(data::isLocalLocation(c.location), c.local) << shown;
    }
}

} // namespace

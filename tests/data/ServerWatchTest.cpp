/*
 * Checks how a database location is taken apart into server and port, and how unusable time limits
 * stop a connection from opening. Each test walks a table of cases. The first hands strings
 * straight to the parsing functions, while the second goes through Connection::open() and compares
 * the whole text of the exception.
 */
#include "data/ServerWatch.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ServerCase {
    std::string location;
    std::string server;
    // Empty when the location names a service instead of a number; 3050 is expected where it names
    // neither.
    std::optional<int> port;
};

TEST(ServerWatch, TheServerAndPortOfALocation) {
    // The server part keeps a port written after it: "localhost/3051:/srv/orvo/shop1.fdb" gives
    // "localhost/3051" and 3051.
    const ServerCase cases[] = {
        {"localhost:/srv/orvo/shop1.fdb", "localhost", 3050},
        {"localhost/3051:/srv/orvo/shop1.fdb", "localhost/3051", 3051},
        {"server:C:\\Orvo\\shop1.fdb", "server", 3050},
        {"10.0.0.5:shop1", "10.0.0.5", 3050},
        {"[::1]/3052:/srv/shop1.fdb", "[::1]/3052", 3052},
        {"[::1]:/srv/shop1.fdb", "[::1]", 3050},
        // A service name instead of a port: any port may be the server's.
        {"shop-server/gds_db:/srv/shop1.fdb", "shop-server/gds_db", std::nullopt},
        {"\\\\server\\orvo\\shop1.fdb", "server", 3050},
        {"//server/orvo/shop1.fdb", "server", 3050},
        {"inet://localhost:3053//srv/shop1.fdb", "localhost:3053", 3053},
        {"inet://localhost//srv/shop1.fdb", "localhost", 3050},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data::detail::serverOfLocation(c.location), c.server) << c.location;
        EXPECT_EQ(data::detail::portOfLocation(c.location), c.port) << c.location;
    }
}

// The limits are read before anything reaches the network; the embedded engine has none.
TEST(ServerWatch, LimitsThatAreNoNumberOfSecondsAreRefusedBeforeConnecting) {
    // The values miss the range on both sides, 0 just below 1 and 86401 just above 86400, and
    // "ten" is no number.
    const struct {
        const char16_t* line;
        const char16_t* value;
        std::string message;
    } cases[] = {
        {u"ConnectTimeout", u"0",
         "Invalid time limit '0' (connection parameter ConnectTimeout): a number of seconds "
         "from 1 to 86400 is needed"},
        {u"AnswerTimeout", u"ten",
         "Invalid time limit 'ten' (connection parameter AnswerTimeout): a number of seconds "
         "from 1 to 86400 is needed"},
        {u"AnswerTimeout", u"86401",
         "Invalid time limit '86401' (connection parameter AnswerTimeout): a number of seconds "
         "from 1 to 86400 is needed"},
    };
    for (const auto& c : cases) {
        data::Connection conx;
        // Port 1 of loopback: nothing listens, so a connect that went ahead would fail otherwise.
        conx.setParam(u"Database", u"127.0.0.1/1:/srv/shop1.fdb");
        conx.setParam(c.line, c.value);
        try {
            conx.open();
            // Unlike FAIL(), this does not return, so the remaining cases still run.
            ADD_FAILURE() << "opened";
        } catch (const data::EDatabaseError& e) {
            // A failed connect would carry another text, so the exact match also shows that the
            // limit was checked first.
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

} // namespace

#ifndef _WIN32
// When the private server cannot be had: skipped on a machine without one, a failure where a
// server is required, so that CI cannot pass with its server tests quietly skipped.

#include "support/FirebirdServer.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

using testsupport::FirebirdServer;
using testsupport::ScopedEnv;

TEST(FirebirdServerTest, RequiredFollowsTheEnvironment) {
    const struct {
        std::optional<std::string> value;
        bool required;
    } cases[] = {
        {std::nullopt, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true},
    };
    for (const auto& c : cases) {
        ScopedEnv env("VELLICOR_REQUIRE_SERVER", c.value);
        EXPECT_EQ(FirebirdServer::required(), c.required) << c.value.value_or("(unset)");
    }
}

TEST(FirebirdServerTest, AMissingServerIsASkipReasonWhereNoServerIsRequired) {
    ScopedEnv server("VELLICOR_FIREBIRD_SERVER", "/nonexistent/firebird");
    ScopedEnv require("VELLICOR_REQUIRE_SERVER", std::nullopt);
    std::string why;
    EXPECT_FALSE(FirebirdServer::available(&why));
    EXPECT_EQ(why, "no Firebird server binary");
}

// Where required, the test is not let off: it goes on to start the server, and that fails.
TEST(FirebirdServerTest, AMissingServerFailsTheStartWhereAServerIsRequired) {
    ScopedEnv server("VELLICOR_FIREBIRD_SERVER", "/nonexistent/firebird");
    ScopedEnv require("VELLICOR_REQUIRE_SERVER", "1");
    EXPECT_TRUE(FirebirdServer::available());
    try {
        FirebirdServer started;
        FAIL() << "a server started without its program";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot start a Firebird server: no Firebird server binary");
    }
}

} // namespace

#endif

// The window program, idle on a shop database (offscreen), ends on SIGTERM, SIGINT and SIGHUP
// as if the operator had closed it, and leaves the database alone; it also ends when the
// signal comes while its start-up error message waits for the operator.

#if !defined(_WIN32) && defined(VELLICOR_WINDOW_EXE)

#include "FaultSupport.h"
#include "ShopGen.h"
#include "data/Connection.h"
#include "platform/TextConv.h"
#include "support/TempDir.h"
#include "testsupport/FirebirdDb.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::Program;

constexpr auto kHang = 30s;
const testsupport::ProgramOptions kOffscreen{.environment = {"QT_QPA_PLATFORM=offscreen"}};

TEST(WindowFaults, IdleWindowEndsOnEachSignalWithItsExitCode) {
    testsupport::prepareEmbeddedEngine();
    testsupport::TempDir dir("vellicor-fault-window");
    const auto file = dir / "shop.fdb";
    {
        data::Connection conx;
        shopgen::createShopDatabase(conx, platform::fromUtf8(file.string()));
        shopgen::fillSample(conx);
        shopgen::finishShopDatabase(conx);
    }
    const std::string before = faults::fingerprint(platform::fromUtf8(file.string()));
    testsupport::RegistrySandbox sandbox;
    sandbox.makeCurrentDatabase(file.string());

    faults::Delays delays(5);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto delay = delays.next(300);
            SCOPED_TRACE("signal " + std::to_string(signal) + ", " + std::to_string(delay.count()) +
                         " ms after the database was opened");
            Program window(VELLICOR_WINDOW_EXE, {}, kOffscreen);
            // The data module has connected: the window is being shown or waits for Start.
            ASSERT_TRUE(window.waitForOpenFile(file, kHang)) << window.err();
            std::this_thread::sleep_for(delay);
            ASSERT_TRUE(window.signal(signal)) << "ended by itself: " << window.err();
            const auto status = window.waitUntilEnded(kHang);
            ASSERT_TRUE(status) << "still running " << kHang.count() << " s after the signal";
            EXPECT_EQ(testsupport::exitCode(*status), 128 + signal)
                << testsupport::describeStatus(*status);
        }
    }
    EXPECT_EQ(faults::fingerprint(platform::fromUtf8(file.string())), before);
}

TEST(WindowFaults, SignalClosesTheStartUpErrorMessageAndEndsTheProgram) {
    testsupport::RegistrySandbox sandbox; // no settings: the start-up cannot connect and says so
    Program window(VELLICOR_WINDOW_EXE, {}, kOffscreen);
    // The failure to connect comes quickly without settings; the message then waits for the
    // operator. A signal before it must end the program as well.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(window.signal(SIGTERM)) << "ended by itself: " << window.err();
    const auto status = window.waitUntilEnded(kHang);
    ASSERT_TRUE(status) << "still running " << kHang.count() << " s after the signal";
    EXPECT_EQ(testsupport::exitCode(*status), 128 + SIGTERM)
        << testsupport::describeStatus(*status);
}

} // namespace

#endif

#include "app/Application.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/StyleManager.h"

#include "testsupport/gui/XSession.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The window manager sometimes misses the very first window a new client maps right after the
// display has come up; a throwaway window shown until the manager has taken it settles that
// before the tests' own windows.
bool windowManagerTakesWindows() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        QWidget probe;
        probe.resize(50, 50);
        probe.show();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            QTest::qWait(50);
            const std::string state =
                testsupport::outputOf({"xprop", "-id", std::to_string(probe.winId()), "WM_STATE"});
            if (state.find("Normal") != std::string::npos)
                return true;
        }
    }
    return false;
}

} // namespace

// Window-manager tests: the program's windows on a private X display run by a real window
// manager, both started here and stopped when the tests are done.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display

    auto session = std::make_unique<testsupport::XSession>();
    if (!session->ok()) {
        std::fprintf(stderr, "no X display with a window manager: %s\n", session->error().c_str());
        return 1;
    }
    setenv("DISPLAY", session->display().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("VELLICOR_OWN_FRAME");
    int result = 1;
    {
        app::TApplication application(argc, argv);
        application.setTitle(QStringLiteral("Vellicor"));
        if (!windowManagerTakesWindows()) {
            std::fprintf(stderr, "the window manager takes no windows\n");
            return 1;
        }
        AdvDialogs::initialization();
        dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, false);
        result = RUN_ALL_TESTS();
        AdvDialogs::finalization();
    }
    session.reset();
    return result;
}

#include "app/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/StyleManager.h"
#include "dialogs/WindowFrame.h"
#include "dialogs/fm_warnings.h"

#include "testsupport/gui/ModalDriver.h"
#include "testsupport/gui/XSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using dialogs::TitleBar;
using testsupport::ModalDriver;
using testsupport::outputOf;

namespace {

// Lets events run until pred() holds or ms pass; tells whether it came to hold.
bool waitFor(const std::function<bool()>& pred, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Lets events run for a while: how long an ignored request gets to show an effect.
void settle() {
    QTest::qWait(600);
}

std::string xid(QWidget* w) {
    return std::to_string(w->winId());
}

// The window manager's view of a window: managed (mapped, with WM_STATE Normal), and the frame
// it draws round it (left, right, top, bottom).
bool managedAndFocused(QWidget* w) {
    const std::string state = outputOf({"xprop", "-id", xid(w), "WM_STATE"});
    const std::string focus = outputOf({"xdotool", "getwindowfocus"});
    return state.find("Normal") != std::string::npos && std::stoul("0" + focus) == w->winId();
}

// What the window manager and the server say, for a failure's message.
std::string describe(QWidget* w) {
    const auto said = [](const std::string& program, const std::vector<std::string>& args) {
        const testsupport::ProgramRun run = testsupport::runProgram(program, args);
        return run.out + run.err;
    };
    return "window " + xid(w) + ": " + said("xprop", {"-id", xid(w), "WM_STATE"}) + "focus " +
           said("xdotool", {"getwindowfocus"}) + said("xprop", {"-root", "_NET_CLIENT_LIST"});
}

std::vector<int> frameExtents(QWidget* w) {
    const std::string out = outputOf({"xprop", "-id", xid(w), "_NET_FRAME_EXTENTS"});
    std::vector<int> v;
    const auto eq = out.find('=');
    if (eq == std::string::npos)
        return v;
    std::istringstream in(out.substr(eq + 1));
    std::string item;
    while (std::getline(in, item, ','))
        v.push_back(std::stoi(item));
    return v;
}

// Keys and clicks go through the X server, so the window manager sees them first.
// keys: xdotool's key names, separated by spaces.
void pressKeys(const char* keys) {
    std::vector<std::string> command = {"xdotool", "key", "--clearmodifiers"};
    std::istringstream names(keys);
    for (std::string name; names >> name;)
        command.push_back(name);
    outputOf(command);
}

// Clicks relative to the window's X window, where the server has it: Qt's own idea of where an
// unparented frameless window is can lag behind where the window manager placed it.
void clickAt(QWidget* w, QPoint local) {
    const QPoint p = w->mapTo(w->window(), local);
    outputOf({"xdotool", "mousemove", "--window", xid(w->window()), "--sync", std::to_string(p.x()),
              std::to_string(p.y()), "click", "1"});
}

TitleBar* titleBarOf(QWidget* window) {
    return window->findChild<TitleBar*>(QString(), Qt::FindDirectChildrenOnly);
}

// What every window of the program shows under the window manager: a frame of its own, the
// manager's none, and exactly the title-bar boxes asked for.
void expectOwnFrame(QWidget* w, bool closeBox, bool helpBox, const QString& caption) {
    EXPECT_EQ(frameExtents(w), (std::vector<int>{0, 0, 0, 0}));
    TitleBar* bar = titleBarOf(w);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->boxes().close, closeBox);
    EXPECT_EQ(bar->boxes().help, helpBox);
    EXPECT_EQ(bar->layout().close.isEmpty(), !closeBox);
    EXPECT_EQ(bar->layout().help.isEmpty(), !helpBox);
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_EQ(bar->geometry().top(), 1);
    EXPECT_EQ(bar->width(), w->width() - 2);
}

// ---- Message dialogs ------------------------------------------------------------------------

// How a test asks a window to close.
enum class CloseBy { ManagersAltF4, ManagersRequest, OwnCloseBox, Button, EnterOnButton };

// The window manager's own close request, as its window menu or a task bar sends it.
void askTheManagerToClose(QWidget* w) {
    outputOf({"wmctrl", "-i", "-c", xid(w)});
}

TEST(UnderAWindowManager, MessageDialogsDiscardTheManagersAltF4WhereTheKeyIsDiscarded) {
    struct Case {
        const char* name;
        bool sysMenu;
        bool allowAltF4;
        CloseBy by;
        int result; // after the close, or after Enter on the button when the close was discarded
    };
    // The manager grabs Alt+F4 itself and turns it into a close request: the dialog never sees
    // the key, so it cannot tell it from any other request of the manager. Without a close box
    // it discards them as it discards the key; the button stays the way out.
    const Case cases[] = {
        {"no system menu, the manager's close request", false, false, CloseBy::ManagersRequest,
         100},
        {"no system menu, the manager's Alt+F4", false, false, CloseBy::ManagersAltF4, 100},
        {"Alt+F4 allowed", false, true, CloseBy::ManagersAltF4, AdvDialogs::mrCancel},
        {"system menu, its close box", true, false, CloseBy::OwnCloseBox, AdvDialogs::mrCancel},
        {"system menu, the manager's close request", true, false, CloseBy::ManagersRequest,
         AdvDialogs::mrCancel},
        {"Enter on the focused button", false, false, CloseBy::EnterOnButton, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool escapeIgnored = false, closed = false, discarded = false;
        ModalDriver driver([&](QWidget* w) {
            ASSERT_TRUE(waitFor([&] { return managedAndFocused(w); })) << describe(w);
            expectOwnFrame(w, c.sysMenu, false, QStringLiteral("Stock check"));

            pressKeys("Escape");
            settle();
            escapeIgnored = w->isVisible();
            switch (c.by) {
            case CloseBy::ManagersAltF4:
                pressKeys("alt+F4");
                break;
            case CloseBy::ManagersRequest:
                askTheManagerToClose(w);
                break;
            case CloseBy::OwnCloseBox: {
                TitleBar* bar = titleBarOf(w);
                clickAt(bar, bar->layout().close.center());
                break;
            }
            case CloseBy::EnterOnButton:
            case CloseBy::Button:
                pressKeys("Return");
                break;
            }
            if (c.result == 100 && c.by != CloseBy::EnterOnButton) {
                settle();
                discarded = w->isVisible();
                pressKeys("Return");
            }
            closed = waitFor([&] { return !w->isVisible(); });
        });
        const int result = driver.run([&] {
            return AdvDialogs::CreateAdvMsgDialog(QStringLiteral("Count the crisps again"),
                                                  {QStringLiteral("&Ok")}, AdvDialogs::IconWarning,
                                                  QStringLiteral("Stock check"), 25, c.sysMenu,
                                                  false, c.allowAltF4, {}, {}, {}, 0);
        });
        EXPECT_TRUE(driver.sawWindow());
        EXPECT_FALSE(driver.hadToClose());
        EXPECT_TRUE(escapeIgnored);
        EXPECT_TRUE(closed);
        EXPECT_EQ(discarded, c.result == 100 && c.by != CloseBy::EnterOnButton);
        EXPECT_EQ(result, c.result);
    }
}

TEST(UnderAWindowManager, ErrorDialogIgnoresEscapeAndTheManagersAltF4) {
    bool openAfterEscape = false, openAfterAltF4 = false;
    ModalDriver driver([&](QWidget* w) {
        ASSERT_TRUE(waitFor([&] { return managedAndFocused(w); })) << describe(w);
        expectOwnFrame(w, false, false, QStringLiteral("Vellicor"));
        pressKeys("Escape");
        settle();
        openAfterEscape = w->isVisible();
        pressKeys("alt+F4");
        settle();
        openAfterAltF4 = w->isVisible();
        pressKeys("Return");
        waitFor([&] { return !w->isVisible(); });
    });
    const int result =
        driver.run([] { return AdvDialogs::DlgError(QStringLiteral("Please do a backup")); });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterAltF4);
    EXPECT_EQ(result, 1); // the button's
    EXPECT_FALSE(driver.hadToClose());
}

// ---- Warnings window ------------------------------------------------------------------------

TEST(UnderAWindowManager, WarningsWindowClosesByCloseItsCloseBoxOrACloseRequest) {
    struct Case {
        const char* name;
        CloseBy by;
    };
    const Case cases[] = {
        {"Close clicked", CloseBy::Button},
        {"Enter on the focused Close", CloseBy::EnterOnButton},
        {"its close box", CloseBy::OwnCloseBox},
        {"the manager's close request", CloseBy::ManagersRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool openAfterEscape = false, openAfterEnterInText = false, closed = false;
        ModalDriver driver([&](QWidget* w) {
            ASSERT_TRUE(waitFor([&] { return managedAndFocused(w); })) << describe(w);
            expectOwnFrame(w, true, true, QStringLiteral("Warnings"));
            EXPECT_EQ(w->size(), QSize(713, 384) + dialogs::frameGrowth(w));
            auto* f = qobject_cast<fm_warnings::TfmWarnings*>(w);
            pressKeys("Escape Return"); // in the text area: neither closes the window
            settle();
            openAfterEscape = openAfterEnterInText = w->isVisible();
            switch (c.by) {
            case CloseBy::Button:
                clickAt(f->LMDButton1, f->LMDButton1->rect().center());
                break;
            case CloseBy::EnterOnButton:
                pressKeys("Tab");
                EXPECT_TRUE(waitFor([&] { return f->LMDButton1->hasFocus(); }));
                pressKeys("Return");
                break;
            case CloseBy::OwnCloseBox: {
                TitleBar* bar = titleBarOf(w);
                clickAt(bar, bar->layout().close.center());
                break;
            }
            case CloseBy::ManagersRequest:
            case CloseBy::ManagersAltF4:
                askTheManagerToClose(w);
                break;
            }
            closed = waitFor([&] { return !w->isVisible(); });
        });
        driver.run([] {
            fm_warnings::ShowWarnings(QStringLiteral("Duplicates"), QStringLiteral("a\r\nb"));
            return 0;
        });
        EXPECT_TRUE(openAfterEscape);
        EXPECT_TRUE(openAfterEnterInText);
        EXPECT_TRUE(closed);
        EXPECT_FALSE(driver.hadToClose());
    }
}

// ---- Main window ----------------------------------------------------------------------------

TEST(UnderAWindowManager, MainWindowFrameFocusAndAltF4) {
    dm_main::Tdm dm;
    dm._remDataFile = u"localhost:/srv/shop.fdb";
    TfmMain w(dm);
    w.show();
    ASSERT_TRUE(waitFor([&] { return managedAndFocused(&w); })) << describe(&w);
    expectOwnFrame(&w, true, true, QStringLiteral("Vellicor"));

    // The client area keeps its 526 x 330 pixels inside the frame; the check box has the focus.
    EXPECT_EQ(w.size(), QSize(526, 330) + dialogs::frameGrowth(&w));
    EXPECT_EQ(w.cbBackup->pos(), QPoint(96, 96) + dialogs::clientOrigin(&w));
    EXPECT_TRUE(waitFor([&] { return w.cbBackup->hasFocus(); }));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 1);

    // Dragging the title bar moves the window.
    const QPoint before = w.frameGeometry().topLeft();
    TitleBar* title = titleBarOf(&w);
    const QPoint grip = title->mapToGlobal(QPoint(60, title->height() / 2));
    outputOf({"xdotool",
              "mousemove",
              "--sync",
              std::to_string(grip.x()),
              std::to_string(grip.y()),
              "mousedown",
              "1",
              "sleep",
              "0.5",
              "mousemove",
              std::to_string(grip.x() + 60),
              std::to_string(grip.y() + 35),
              "sleep",
              "0.3",
              "mousemove",
              std::to_string(grip.x() + 120),
              std::to_string(grip.y() + 70),
              "sleep",
              "0.5",
              "mouseup",
              "1"});
    EXPECT_TRUE(waitFor([&] { return w.frameGeometry().topLeft() == before + QPoint(120, 70); }))
        << w.frameGeometry().x() << "," << w.frameGeometry().y();

    // Alt+F4 closes the main window (at idle), and so does its close box.
    pressKeys("alt+F4");
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
    w.show();
    ASSERT_TRUE(waitFor([&] { return managedAndFocused(&w); })) << describe(&w);
    TitleBar* bar = titleBarOf(&w);
    clickAt(bar, bar->layout().close.center());
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
}

// Enter never ticks the box (it is no confirmation), Space does; the window manager's minimise
// (its menu's Iconify) does not hide the window, which comes straight back with the keyboard.
TEST(UnderAWindowManager, MainWindowTakesSpaceNotEnterAndRefusesToBeMinimised) {
    dm_main::Tdm dm;
    TfmMain w(dm);
    int minimised = 0;
    struct StateWatch : QObject {
        int& count;
        explicit StateWatch(int& c) : count(c) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::WindowStateChange &&
                (static_cast<QWidget*>(o)->windowState() & Qt::WindowMinimized))
                ++count;
            return false;
        }
    } watch(minimised);
    w.installEventFilter(&watch);
    w.show();
    ASSERT_TRUE(waitFor([&] { return managedAndFocused(&w); })) << describe(&w);
    ASSERT_TRUE(waitFor([&] { return w.cbBackup->hasFocus(); }));

    pressKeys("Return");
    pressKeys("KP_Enter");
    settle();
    EXPECT_FALSE(w.cbBackup->isChecked());
    pressKeys("space");
    EXPECT_TRUE(waitFor([&] { return w.cbBackup->isChecked(); }));

    outputOf({"xdotool", "windowminimize", xid(&w)});
    EXPECT_TRUE(waitFor([&] { return minimised > 0; })) << "the window manager did not minimise";
    settle();
    EXPECT_TRUE(waitFor([&] { return managedAndFocused(&w) && !w.isMinimized(); })) << describe(&w);
    EXPECT_TRUE(w.isVisible());
    w.removeEventFilter(&watch);
}

// ---- The style manager's error box ------------------------------------------------------------

TEST(UnderAWindowManager, StyleErrorBoxHasTheOwnFrameAndClosesByItsCloseBox) {
    bool framed = false;
    ModalDriver driver([&](QWidget* w) {
        ASSERT_TRUE(waitFor([&] { return managedAndFocused(w); })) << describe(w);
        expectOwnFrame(w, true, false, QStringLiteral("Error"));
        framed = true;
        TitleBar* bar = titleBarOf(w);
        clickAt(bar, bar->layout().close.center());
        waitFor([&] { return !w->isVisible(); });
    });
    driver.run([] { return dialogs::TStyleManager::TrySetStyle(QStringLiteral("Copper Night")); });
    EXPECT_TRUE(framed);
    EXPECT_FALSE(driver.hadToClose());
}

} // namespace

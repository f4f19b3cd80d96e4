// Shows one of the program's Win32 windows, drawn in the "Golden Graphite" colours, until it is
// closed, so that a script can take its picture under Wine (screenshots-windows.sh):
//   vellicor-render-win32.exe <scene> [<store location>]
// The scenes of a real run (main-window-waiting, warnings, error-dialog-failed-run) make the sample
// shop at the store location, on a Firebird server ("host/port:path": the Windows client has no
// embedded engine), convert it and drop it again.
#include "SampleRuns.h"
#include "Samples.h"

#include "app/win32/Application.h"
#include "app/win32/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "dialogs/win32/fm_warnings.h"
#include "engine/DuplicateReport.h"
#include "frontend/StartButton.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

void mainWindow(bool running) {
    dm_main::Tdm dm;
    dm._remDataFile = render::kSampleDatabase;
    TfmMain w(dm);
    w.show();
    if (running) {
        SendMessageW(w.cbBackup, BM_SETCHECK, BST_CHECKED, 0);
        EnableWindow(w.cmStart, FALSE);
        w.groupProgress(3, 12, render::kSampleGroup);
        w.productProgress(17, 40, render::kSampleProduct);
    }
    app::application()->exec();
}

// The main window during a real run on the sample shop, a row of which another transaction holds:
// the run waits and the window counts the wait. The database line shows the sample name, as in
// the other pictures of the main window.
void mainWindowWaiting(const std::u16string& location) {
    render::HeldSampleShop shop(location);
    dm_main::Tdm dm;
    dm._remDataFile = render::kSampleDatabase;
    dm.conx.setParam(u"Database", location);
    TfmMain w(dm);
    w.show();
    SendMessageW(w.cbBackup, BM_SETCHECK, BST_CHECKED, 0);
    PostMessageW(w.cmStart, BM_CLICK, 0, 0);
    app::application()->exec();
}

// The store of a real run, dropped when the scene ends.
class RunStore {
public:
    explicit RunStore(std::u16string location) : fLocation(std::move(location)) {}
    ~RunStore() { render::dropQuietly(fLocation); }
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;
    const std::u16string& location() const { return fLocation; }

private:
    std::u16string fLocation;
};

// The Warnings window with the report a conversion of the sample shop handed over.
void warningsWindow(const RunStore& store) {
    render::RunShown run = render::convertSampleShop(store.location());
    if (!run.report)
        throw std::runtime_error("the sample shop's conversion reported no duplicates: " +
                                 render::howItEnded(run));
    fm_warnings::ShowWarnings(engine::kDuplicateReportCaption, std::move(*run.report));
}

// The error dialog of a run that failed, with the message the Start sequence gave it.
void failedRunDialog(const RunStore& store) {
    const render::RunShown run = render::convertFailingShop(store.location());
    if (!run.error)
        throw std::runtime_error("the failing shop's conversion did not fail: " +
                                 render::howItEnded(run));
    AdvDialogs::DlgError(*run.error);
}

struct Scene {
    const char* name;
    std::function<void(const RunStore& store)> show;
};

const std::vector<Scene> kScenes = {
    {"main-window", [](const RunStore&) { mainWindow(false); }},
    {"main-window-running", [](const RunStore&) { mainWindow(true); }},
    {"main-window-waiting", [](const RunStore& store) { mainWindowWaiting(store.location()); }},
    {"info-dialog", [](const RunStore&) { AdvDialogs::DlgInfo(frontend::kFinishedMessage); }},
    {"error-dialog",
     [](const RunStore&) {
         AdvDialogs::DlgError(frontend::kProcessingFailure + u"\r\n" + render::kSampleFailure);
     }},
    {"error-dialog-failed-run", failedRunDialog},
    {"question-dialog",
     [](const RunStore&) {
         AdvDialogs::CreateAdvMsgDialog(u"Keep the old screen layout as a copy before converting?",
                                        {u"&Yes", u"&No", u"Keep a copy &later"},
                                        AdvDialogs::IconQuestion, u"Vellicor", 25, true, true,
                                        false, u"Do not ask again", u"Dialogs", u"KeepCopy", 0);
     }},
    {"warnings", warningsWindow},
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    app::TApplication application;
    application.setTitle(u"Vellicor");
    AdvDialogs::initialization();
    // The scene, then after a blank the store's location.
    const std::wstring line(commandLine);
    const std::size_t blank = line.find(L' ');
    const std::wstring wanted = line.substr(0, blank);
    const RunStore store(blank == std::wstring::npos
                             ? std::u16string()
                             : std::u16string(line.begin() + blank + 1, line.end()));
    int code = 2;
    for (const Scene& s : kScenes)
        if (wanted == std::wstring(s.name, s.name + std::strlen(s.name))) {
            try {
                s.show(store);
                code = 0;
            } catch (const std::exception& e) {
                const std::string what = e.what();
                std::fprintf(stderr, "%s: %s\n", s.name, what.c_str());
                code = 1;
            }
            break;
        }
    AdvDialogs::finalization();
    return code;
}

// Shows one of the program's Win32 windows, drawn in the "Golden Graphite" colours, until it is
// closed, so that a script can take its picture under Wine (screenshots-windows.sh):
//   vellicor-render-win32.exe <scene>
#include "Samples.h"

#include "app/win32/Application.h"
#include "app/win32/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "dialogs/win32/fm_warnings.h"
#include "engine/DuplicateReport.h"
#include "frontend/StartButton.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// dm is declared before the window that is built on it, so it is destroyed after it. Both are
// locals and live until exec() returns.
void mainWindow(bool running) {
    dm_main::Tdm dm;
    dm._remDataFile = render::kSampleDatabase;
    TfmMain w(dm);
    w.show();
    if (running) {
        // BM_SETCHECK changes the mark without the BN_CLICKED notice that a real click sends, so
        // the state of Start is set separately on the next line.
        SendMessageW(w.cbBackup, BM_SETCHECK, BST_CHECKED, 0);
        EnableWindow(w.cmStart, FALSE);
        w.groupProgress(3, 12, render::kSampleGroup);
        w.productProgress(17, 40, render::kSampleProduct);
    }
    // The message loop keeps the window painted and on the screen; without it the function would
    // return and destroy the window at once.
    app::application()->exec();
}

void warningsWindow() {
    // A duplicate-description report exactly as the conversion formats it.
    fm_warnings::ShowWarnings(engine::kDuplicateReportCaption,
                              engine::formatReport(render::sampleReportRows()));
}

struct Scene {
    const char* name;
    std::function<void()> show;
};

const std::vector<Scene> kScenes = {
    {"main-window", [] { mainWindow(false); }},
    {"main-window-running", [] { mainWindow(true); }},
    {"info-dialog", [] { AdvDialogs::DlgInfo(frontend::kFinishedMessage); }},
    {"error-dialog",
     [] { AdvDialogs::DlgError(frontend::kProcessingFailure + u"\r\n" + render::kSampleFailure); }},
    {"question-dialog",
     [] {
         AdvDialogs::CreateAdvMsgDialog(u"Keep the old screen layout as a copy before converting?",
                                        {u"&Yes", u"&No", u"Keep a copy &later"},
                                        AdvDialogs::IconQuestion, u"Vellicor", 25, true, true,
                                        false, u"Do not ask again", u"Dialogs", u"KeepCopy", 0);
     }},
    {"warnings", warningsWindow},
};

} // namespace

// The text after the program's name is taken whole as one scene name, so quotes, a trailing blank
// or a second word match nothing. The exit code is 0 once a scene was shown and 2 when no name
// matched, as with an empty command line.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    app::TApplication application;
    application.setTitle(u"Vellicor");
    AdvDialogs::initialization();
    const std::wstring wanted(commandLine);
    // Names are widened character by character, which is enough while they are plain ASCII.
    for (const Scene& s : kScenes)
        if (wanted == std::wstring(s.name, s.name + std::strlen(s.name))) {
            s.show();
            AdvDialogs::finalization();
            return 0;
        }
    AdvDialogs::finalization();
    return 2;
}

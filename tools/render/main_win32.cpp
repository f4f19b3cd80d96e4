// Shows one of the program's Win32 windows, drawn in the "Golden Graphite" colours, until it is
// closed, so that a script can take its picture under Wine (screenshots-windows.sh):
//   vellicor-render-win32.exe <scene>
#include "app/win32/Application.h"
#include "app/win32/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/win32/AdvDialogs.h"
#include "dialogs/win32/fm_warnings.h"
#include "engine/DuplicateReport.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const char16_t* const kDatabase = u"localhost:/var/lib/orvo/SHOP1.FDB";

void mainWindow(bool running) {
    dm_main::Tdm dm;
    dm._remDataFile = kDatabase;
    TfmMain w(dm);
    w.show();
    if (running) {
        SendMessageW(w.cbBackup, BM_SETCHECK, BST_CHECKED, 0);
        EnableWindow(w.cmStart, FALSE);
        w.groupProgress(3, 12, u"Hot Drinks");
        w.productProgress(17, 40, u"CAPPUCCINO LARGE");
    }
    app::application()->exec();
}

void warningsWindow() {
    // A duplicate-description report exactly as the conversion formats it.
    const std::vector<engine::DuplicateRow> rows = {
        {u"Beverages", 400123, u"Coca-Cola Original PET 0,5 l", u"COCA COLA 0.5L"},
        {u"Beverages", 400125, u"Coca-Cola Zero Sugar PET 0,5 l", u"COCA COLA 0.5L"},
        {u"Bistro", 123, u"Coffee Crema large cup, freshly ground", u"COFFEE"},
        {u"Bistro", 124, u"Coffee Crema small cup", u"COFFEE"},
        {u"Fresh Food", 780011, u"Sandwich Ham & Cheese", u"SANDWICH"},
        {u"Fresh Food", 780012, u"Sandwich Tuna", u"SANDWICH"},
    };
    fm_warnings::ShowWarnings(engine::kDuplicateReportCaption, engine::formatReport(rows));
}

struct Scene {
    const char* name;
    std::function<void()> show;
};

const std::vector<Scene> kScenes = {
    {"main-window", [] { mainWindow(false); }},
    {"main-window-running", [] { mainWindow(true); }},
    {"info-dialog",
     [] { AdvDialogs::DlgInfo(u"Finished\r\nPlease check the new POS Screen Setup in Palvero"); }},
    {"error-dialog",
     [] {
         AdvDialogs::DlgError(u"Error during processing\r\nlock conflict on no wait transaction - "
                              u"update conflicts with concurrent update");
     }},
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

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    app::TApplication application;
    application.setTitle(u"Vellicor");
    AdvDialogs::initialization();
    const std::wstring wanted(commandLine);
    for (const Scene& s : kScenes)
        if (wanted == std::wstring(s.name, s.name + std::strlen(s.name))) {
            s.show();
            AdvDialogs::finalization();
            return 0;
        }
    AdvDialogs::finalization();
    return 2;
}

// Opens the Win32 warnings window on a report of about a million rows and prints how long it took
// until the window was up and painted, until it showed the report's end (Ctrl+End), and the
// process's peak memory, beside the window as it was before (the report built as one text, handed
// on as copies, in an edit control that takes the whole text), measured in the same run. Each
// measurement runs in a child process of its own, so that each has its own peak; the figures are
// medians of several runs. A figure to watch, not a test.
//   bench_warnings_win32 [rows] [runs]
#include "dialogs/win32/Win32Look.h"
#include "dialogs/win32/fm_warnings.h"
#include "engine/DuplicateReport.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Rows shaped like the duplicate description report's: 30 products share each description.
engine::DuplicateRow row(int i) {
    engine::DuplicateRow r;
    r.department = u"Hot Drinks";
    r.sku = 400000 + i;
    r.productName =
        u"Coffee Crema large cup " + std::u16string(platform::fromUtf8(std::to_string(i)));
    r.posDescription =
        u"COFFEE CREMA " + std::u16string(platform::fromUtf8(std::to_string(i / 30)));
    return r;
}

struct Sample {
    double openMs = 0, endMs = 0;
    long long lines = 0;
};

double peakMb() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return double(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

// Now: the rows go into lines as they arrive, the lines are moved into the window's view.
Sample showView(int rows) {
    engine::DuplicateReportLines report;
    for (int i = 0; i < rows; ++i)
        report.add(row(i));
    Sample s;
    const auto start = Clock::now();
    fm_warnings::SetBeforeShowHook([&](fm_warnings::TfmWarnings& f) {
        RedrawWindow(f.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        s.openMs = msSince(start);
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] |= 0x80;
        SetKeyboardState(keys);
        SendMessageW(f.Memo1, WM_KEYDOWN, VK_END, 1);
        keys[VK_CONTROL] &= 0x7f;
        SetKeyboardState(keys);
        UpdateWindow(f.Memo1);
        s.endMs = msSince(start);
        s.lines = dialogs::win32::ReportView::of(f.Memo1)->text().lineCount();
        PostMessageW(f.LMDButton1, BM_CLICK, 0, 0);
    });
    fm_warnings::ShowWarnings(engine::kDuplicateReportCaption, std::move(*report.take()));
    return s;
}

LRESULT CALLBACK plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

// Before: the rows appended to one text, copied into the window's text, made CR LF throughout,
// and set into a multi-line edit control, which keeps its own copy and lays out every line.
Sample showEdit(int rows) {
    engine::DuplicateReportText report;
    for (int i = 0; i < rows; ++i)
        report.add(row(i));
    const std::u16string text = *report.take();
    Sample s;
    const auto start = Clock::now();
    using namespace dialogs::win32;
    registerWindowClass(L"BenchWarnings", plainProc);
    HWND window = CreateWindowExW(0, L"BenchWarnings", L"Warnings", WS_POPUP | WS_CAPTION, 0, 0,
                                  719, 413, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HFONT font = namedFont(u"Consolas", 13, false, true);
    HWND memo =
        CreateWindowExW(0, L"EDIT", L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL |
                            ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                        80, 64, 605, 247, window, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(memo, WM_SETFONT, WPARAM(font), FALSE);
    SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);
    const std::u16string copy = text; // the window's own copy of the run's text
    SetWindowTextW(memo, withCrLf(wide(copy)).c_str());
    ShowWindow(window, SW_SHOW);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    s.openMs = msSince(start);
    const LRESULT length = SendMessageW(memo, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(memo, EM_SETSEL, WPARAM(length), LPARAM(length));
    SendMessageW(memo, EM_SCROLLCARET, 0, 0);
    UpdateWindow(memo);
    s.endMs = msSince(start);
    s.lines = SendMessageW(memo, EM_GETLINECOUNT, 0, 0);
    DestroyWindow(window);
    DeleteObject(font);
    return s;
}

struct Figure {
    double openMs = 0, endMs = 0, peakMb = 0;
    long long lines = 0;
};

// One measurement in a child process: it prints "open end peak lines".
Figure measureInChild(const std::wstring& self, const wchar_t* mode, int rows) {
    const std::wstring command =
        L"\"\"" + self + L"\" --child " + mode + L" " + std::to_wstring(rows) + L"\"";
    Figure f;
    if (FILE* out = _wpopen(command.c_str(), L"r")) {
        if (std::fscanf(out, "%lf %lf %lf %lld", &f.openMs, &f.endMs, &f.peakMb, &f.lines) != 4)
            f.lines = -1;
        _pclose(out);
    }
    return f;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") {
        const int rows = std::atoi(argv[3]);
        const Sample s = std::string(argv[2]) == "view" ? showView(rows) : showEdit(rows);
        std::printf("%.1f %.1f %.1f %lld\n", s.openMs, s.endMs, peakMb(), s.lines);
        return 0;
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::printf("Warnings window on %d report rows, medians of %d runs\n", rows, runs);
    std::printf("%-36s %12s %12s %12s %10s\n", "", "open (ms)", "end (ms)", "peak (MiB)", "lines");
    const struct {
        const wchar_t* mode;
        const char* name;
    } sides[] = {{L"edit", "before: text copies, an edit control"},
                 {L"view", "now: lines moved into the view"}};
    for (const auto& side : sides) {
        std::vector<double> open, end, peak;
        long long lines = 0;
        for (int r = 0; r < runs; ++r) {
            const Figure f = measureInChild(self, side.mode, rows);
            open.push_back(f.openMs);
            end.push_back(f.endMs);
            peak.push_back(f.peakMb);
            lines = f.lines;
        }
        std::printf("%-36s %12.1f %12.1f %12.1f %10lld\n", side.name, median(open), median(end),
                    median(peak), lines);
    }
    return 0;
}

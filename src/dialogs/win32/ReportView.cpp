/*
 * Shows read-only text in a hand-drawn child window, with a caret, selection, clipboard copy and
 * scrolling on a grid of equal cells. create() must come first: it measures the cell that the
 * conversions between pixels and text positions use, and stores the object in the window's user
 * data, where procedure() finds it and passes messages on to handleMessage(). Caret keys, clicks
 * and drags end in setCaret(), which scrolls through ensureCaretVisible() and scrollTo(). The
 * selection has no storage of its own: it is whatever lies between fAnchor and fCaret, in either
 * order.
 */
#include "dialogs/win32/ReportView.h"

#include "dialogs/win32/Win32Look.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace dialogs::win32 {

namespace {

const wchar_t* const kClass = L"VellicorReportView";
constexpr int kMargin = 4; // round the text, inside the frame
constexpr int kCaretWidth = 1;
constexpr COLORREF kSelectionGround = kGold;
constexpr COLORREF kSelectionText = RGB(0x1b, 0x1c, 0x1f);
constexpr UINT_PTR kCopyCommand = 1, kSelectAllCommand = 2;

bool held(int key) {
    return GetKeyState(key) < 0;
}

// Floor division, also for points above or left of the text.
int floorDiv(int a, int b) {
    // Plain division rounds toward zero and would put a point just above the text on row 0. With b
    // = 20, a = -1 gives -(20 / 20) = -1 and a = -21 gives -(40 / 20) = -2. b must be positive.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct KeyMove {
    WPARAM key;
    // Has to equal the state of Ctrl exactly, so Ctrl with Up, Down or a page key matches no row
    // of the table and moves nothing.
    bool control;
    CaretMove move;
};

// The keys every Windows text field answers to; Shift with any of them selects.
constexpr KeyMove kKeyMoves[] = {
    {VK_RIGHT, false, CaretMove::NextChar},    {VK_LEFT, false, CaretMove::PreviousChar},
    {VK_RIGHT, true, CaretMove::NextWord},     {VK_LEFT, true, CaretMove::PreviousWord},
    {VK_HOME, false, CaretMove::LineStart},    {VK_END, false, CaretMove::LineEnd},
    {VK_DOWN, false, CaretMove::NextLine},     {VK_UP, false, CaretMove::PreviousLine},
    {VK_NEXT, false, CaretMove::NextPage},     {VK_PRIOR, false, CaretMove::PreviousPage},
    {VK_HOME, true, CaretMove::DocumentStart}, {VK_END, true, CaretMove::DocumentEnd},
};

} // namespace

ReportView::~ReportView() {
    if (fWindow) {
        // With the pointer cleared, the messages sent during DestroyWindow take the default path
        // in procedure() and do not reach an object that is going away. If the parent was
        // destroyed first, WM_NCDESTROY has already set fWindow to null and nothing is left to do.
        SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
        DestroyWindow(fWindow);
    }
}

HWND ReportView::create(HWND parent, const RECT& r, int id, HFONT font) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The class is registered by the first view only; later ones find it. The failed lookup may
    // have touched wc, so it is filled in afresh.
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), kClass, &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof wc;
        // Without this style Windows sends no WM_LBUTTONDBLCLK, and a double click would not
        // select a word.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
    }
    // The font is borrowed: paint() selects it on every repaint and nothing here deletes it, so
    // the caller must keep it alive as long as the window.
    fFont = font;
    fWindow =
        CreateWindowExW(0, kClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    if (!fWindow)
        return nullptr;
    // Messages sent inside CreateWindowExW find no pointer yet and get default handling, so none
    // of them reaches scrollTo() before the cell size is measured below.
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A fixed-width font: every character takes the width of a digit.
    HDC dc = GetDC(fWindow);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE digit{};
    GetTextExtentPoint32W(dc, L"0", 1, &digit);
    SelectObject(dc, old);
    ReleaseDC(fWindow, dc);
    // Both sizes are held at 1 or more because they are used as divisors. The average character
    // width stands in when the digit could not be measured.
    fCellWidth = std::max<int>(1, digit.cx > 0 ? digit.cx : tm.tmAveCharWidth);
    fLineHeight = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
    fAscent = tm.tmAscent;
    return fWindow;
}

ReportView* ReportView::of(HWND window) {
    wchar_t name[64] = {};
    // User data means something else in windows of other classes, so the class name is compared
    // before the value is taken for a view.
    if (!window || !GetClassNameW(window, name, 64) || std::wcscmp(name, kClass) != 0)
        return nullptr;
    return reinterpret_cast<ReportView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void ReportView::setLines(platform::TextLines lines) {
    fText = ReportLines(std::move(lines));
    fCaret = fAnchor = TextPos{};
    fGoalColumn = 0;
    scrollTo(0, 0);
}

void ReportView::setCaret(TextPos p, bool keepAnchor) {
    fCaret = clampPos(fText, p);
    // Moving the anchor along collapses the selection; leaving it behind extends the selection to
    // the new caret.
    if (!keepAnchor)
        fAnchor = fCaret;
    fGoalColumn = fCaret.column;
    ensureCaretVisible();
    InvalidateRect(fWindow, nullptr, FALSE);
}

std::u16string ReportView::selectedText() const {
    return textBetween(fText, fAnchor, fCaret, u"\r\n");
}

void ReportView::selectAll() {
    fAnchor = {0, 0};
    fCaret = textEnd(fText);
    fGoalColumn = fCaret.column;
    ensureCaretVisible();
    InvalidateRect(fWindow, nullptr, FALSE);
}

bool ReportView::copy() const {
    // Leaving before the clipboard is opened keeps its present content when nothing is selected.
    if (!hasSelection())
        return false;
    const std::u16string text = selectedText();
    if (!OpenClipboard(fWindow))
        return false;
    bool done = false;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t))) {
        if (void* to = GlobalLock(memory)) {
            std::memcpy(to, text.c_str(), (text.size() + 1) * sizeof(char16_t));
            GlobalUnlock(memory);
            // On success the system owns the block, so it is freed below only if it was not handed
            // over.
            done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!done)
            GlobalFree(memory);
    }
    CloseClipboard();
    return done;
}

TextIndex ReportView::linesPerPage() const {
    RECT r{};
    GetClientRect(fWindow, &r);
    // Counts whole lines only: a client height of 215 with lines of 20 gives (215 - 8) / 20 = 10.
    // The minimum of 1 keeps page steps moving in a very low window.
    return std::max<TextIndex>(1, (r.bottom - 2 * kMargin) / fLineHeight);
}

POINT ReportView::pointAt(TextPos p) const {
    return {LONG(kMargin + p.column * fCellWidth - fOffsetX),
            LONG(kMargin + (p.line - fFirstLine) * fLineHeight)};
}

TextPos ReportView::posAt(POINT client) const {
    const int row = floorDiv(client.y - kMargin, fLineHeight);
    const int x = client.x + fOffsetX - kMargin;
    // Half a cell is added so that a click goes to the nearer gap between characters: with cells
    // of 8, x = 11 gives column 1 and x = 12 gives column 2.
    const int column = std::max(0, (x + fCellWidth / 2) / fCellWidth);
    return clampPos(fText, {fFirstLine + row, column});
}

void ReportView::scrollTo(TextIndex firstLine, int offsetX) {
    RECT r{};
    GetClientRect(fWindow, &r);
    // The last page stays full: 50 lines at 10 per page allow a first line of at most 40, and a
    // text shorter than the page stays at 0. Callers may therefore pass values beyond either end.
    const TextIndex lastFirst = std::max<TextIndex>(0, fText.lineCount() - linesPerPage());
    fFirstLine = std::clamp<TextIndex>(firstLine, 0, lastFirst);
    const long long content = 2LL * kMargin + fText.longestLine() * fCellWidth + kCaretWidth;
    const long long lastOffset = std::max<long long>(0, content - r.right);
    fOffsetX = int(std::clamp<long long>(offsetX, 0, lastOffset));
    placeCaret();
    InvalidateRect(fWindow, nullptr, FALSE);
}

void ReportView::ensureCaretVisible() {
    const TextIndex first = firstLineShowing(fFirstLine, fCaret.line, linesPerPage());
    // Sideways by a quarter of the view at a time, so that quick moves do not jump.
    RECT r{};
    GetClientRect(fWindow, &r);
    const int width = int(r.right) - 2 * kMargin;
    const long long x = fCaret.column * fCellWidth; // in the text, without margin or offset
    long long offset = fOffsetX;
    // With a width of 400, cells of 8 and offset 0, a caret at column 50 has x = 400; 408 exceeds
    // 400, so the offset becomes 408 - 400 + 100 = 108.
    if (x < offset)
        offset = std::max<long long>(0, x - width / 4);
    else if (x + fCellWidth > offset + width)
        offset = x + fCellWidth - width + width / 4;
    scrollTo(first, int(std::min<long long>(offset, 0x7fffffff)));
}

void ReportView::placeCaret() {
    // A message queue has a single caret, so without the focus SetCaretPos could move the one that
    // belongs to another control.
    if (!fHasCaret)
        return;
    const POINT at = pointAt(fCaret);
    SetCaretPos(at.x, at.y);
}

bool ReportView::moveByKey(WPARAM key) {
    const bool control = held(VK_CONTROL);
    for (const KeyMove& k : kKeyMoves) {
        if (k.key != key || k.control != control)
            continue;
        const TextIndex page = linesPerPage();
        // setCaret() overwrites fGoalColumn with the column actually reached, so the value is
        // saved here and restored after a vertical move. That way a caret from column 40 can
        // return there after crossing a shorter line.
        const TextIndex goal = fGoalColumn;
        // A page step scrolls the view by the page too, so the caret keeps its place in sight.
        if (k.move == CaretMove::NextPage || k.move == CaretMove::PreviousPage)
            scrollTo(fFirstLine + (k.move == CaretMove::NextPage ? page : -page), fOffsetX);
        setCaret(moveCaret(fText, fCaret, k.move, goal, page), held(VK_SHIFT));
        if (isVerticalMove(k.move))
            fGoalColumn = goal;
        return true;
    }
    return false;
}

void ReportView::showMenu(POINT screen) {
    if (screen.x == -1 && screen.y == -1) { // from the keyboard: at the caret
        screen = pointAt(fCaret);
        ClientToScreen(fWindow, &screen);
    }
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | (hasSelection() ? 0 : MF_GRAYED), kCopyCommand, L"&Copy");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSelectAllCommand, L"Select &All");
    // TPM_RETURNCMD returns the choice directly instead of posting WM_COMMAND; a dismissed menu
    // gives 0, which matches neither command.
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x,
                                            screen.y, 0, fWindow, nullptr));
    DestroyMenu(menu);
    if (chosen == kCopyCommand)
        copy();
    else if (chosen == kSelectAllCommand)
        selectAll();
}

void ReportView::paintLine(HDC dc, TextIndex line, int y, TextIndex firstColumn,
                           TextIndex lastColumn) {
    const std::u16string_view text = fText.line(line, fScratch);
    const TextPos from = std::min(fAnchor, fCaret), to = std::max(fAnchor, fCaret);
    const auto size = TextIndex(text.size());
    // Selected columns of this line; a selected line break shows as one cell past the end.
    TextIndex selFrom = 0, selTo = 0;
    if (line >= from.line && line <= to.line) {
        selFrom = line == from.line ? from.column : 0;
        selTo = line == to.line ? to.column : size + 1;
    }
    auto x = [&](TextIndex column) { return int(kMargin + column * fCellWidth - fOffsetX); };
    if (selFrom < selTo) {
        const TextIndex a = std::max(selFrom, firstColumn), b = std::min(selTo, lastColumn);
        if (a < b) {
            const RECT band{x(a), y, x(b), y + fLineHeight};
            FillRect(dc, &band, solidBrush(kSelectionGround));
        }
    }
    const TextIndex shownTo = std::min(lastColumn, size);
    TextIndex shownFrom = std::min(firstColumn, shownTo);
    // The first visible unit may be the low half of a surrogate pair. Stepping back one column
    // draws the pair whole, since half of it is no character.
    if (shownFrom > 0 && shownFrom < size && text[std::size_t(shownFrom)] >= 0xdc00 &&
        text[std::size_t(shownFrom)] < 0xe000)
        --shownFrom;
    // Drawn in up to three runs: before, inside and after the selection.
    const TextIndex cuts[] = {shownFrom, std::clamp(selFrom, shownFrom, shownTo),
                              std::clamp(selTo, shownFrom, shownTo), shownTo};
    // With columns 0 to 20 shown and 5 to 9 selected, the cuts are 0, 5, 9, 20. Without a
    // selection both middle cuts fall on shownFrom, and only the last run is drawn.
    for (int i = 0; i < 3; ++i) {
        const TextIndex a = cuts[i], b = cuts[i + 1];
        if (a >= b)
            continue;
        SetTextColor(dc, i == 1 ? kSelectionText : kMemoText);
        const std::wstring run = wide(text.substr(std::size_t(a), std::size_t(b - a)));
        ExtTextOutW(dc, x(a), y, 0, nullptr, run.c_str(), UINT(run.size()), nullptr);
    }
}

void ReportView::paint(HDC target, const RECT& area) {
    RECT client{};
    GetClientRect(fWindow, &client);
    // Drawn off screen first, so that scrolling does not flicker.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    FillRect(dc, &client, solidBrush(kMemoGround));
    HGDIOBJ oldFont = SelectObject(dc, fFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    // The extra rows cover the line cut off at the bottom edge.
    const TextIndex rows = client.bottom / fLineHeight + 2;
    const TextIndex last = std::min(fText.lineCount(), fFirstLine + rows);
    const TextIndex firstColumn = std::max(0, fOffsetX - kMargin) / fCellWidth;
    const TextIndex lastColumn = firstColumn + client.right / fCellWidth + 2;
    for (TextIndex line = fFirstLine; line < last; ++line)
        paintLine(dc, line, kMargin + int(line - fFirstLine) * fLineHeight, firstColumn,
                  lastColumn);
    BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, dc,
           area.left, area.top, SRCCOPY);
    // The old objects go back first because a bitmap cannot be deleted while it is selected into a
    // device context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT CALLBACK ReportView::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<ReportView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!view)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) { // with its parent, before the view object goes
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        view->fWindow = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return view->handleMessage(message, wParam, lParam);
}

LRESULT ReportView::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: {
        // The arrows move the caret, and Enter stays here (it has nothing to do in a read-only
        // text); Tab and typed characters stay the dialog's.
        LRESULT code = DLGC_WANTARROWS;
        // lParam is null when the dialog asks about the control in general and points to the
        // message when it asks about a key. Unclaimed, Enter would press the dialog's default
        // button.
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (held(VK_CONTROL) && (wParam == 'C' || wParam == VK_INSERT))
            copy();
        else if (held(VK_CONTROL) && wParam == 'A')
            selectAll();
        else
            moveByKey(wParam);
        return 0;
    case WM_CHAR:
        return 0; // read-only: typed text never goes in
    case WM_SETFOCUS:
        fHasCaret = CreateCaret(fWindow, nullptr, kCaretWidth, fLineHeight);
        placeCaret();
        ShowCaret(fWindow);
        // Uses the edit control's notification codes, so the parent can handle focus changes as it
        // does for an edit field.
        SendMessageW(GetParent(fWindow), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(fWindow), EN_SETFOCUS),
                     LPARAM(fWindow));
        return 0;
    case WM_KILLFOCUS:
        if (fHasCaret)
            DestroyCaret();
        fHasCaret = false;
        SendMessageW(GetParent(fWindow), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(fWindow), EN_KILLFOCUS), LPARAM(fWindow));
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(fWindow);
        // The casts to short keep coordinates signed. During a captured drag the pointer can be
        // left of or above the window, and -5 would otherwise read as 65531.
        setCaret(posAt({short(LOWORD(lParam)), short(HIWORD(lParam))}), wParam & MK_SHIFT);
        fSelecting = true;
        SetCapture(fWindow);
        return 0;
    }
    case WM_MOUSEMOVE:
        // Dragging past an edge scrolls by a line or a column per move.
        if (fSelecting && (wParam & MK_LBUTTON))
            setCaret(posAt({short(LOWORD(lParam)), short(HIWORD(lParam))}), true);
        return 0;
    case WM_LBUTTONUP:
        if (fSelecting) {
            fSelecting = false;
            ReleaseCapture();
        }
        return 0;
    // Another window can take the capture in mid-drag; later moves must then not extend the
    // selection.
    case WM_CAPTURECHANGED:
        fSelecting = false;
        return 0;
    case WM_LBUTTONDBLCLK: {
        const TextRange word = wordAt(fText, posAt({short(LOWORD(lParam)), short(HIWORD(lParam))}));
        // The first call drops the old selection and anchors at the word's start, the second keeps
        // that anchor.
        setCaret(word.from);
        setCaret(word.to, true);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        UINT perNotch = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
        // Fine wheels send less than a notch at a time, so the remainder is carried over: three
        // deltas of 50 add up to 150, which scrolls one notch and leaves 30.
        fWheelRest += GET_WHEEL_DELTA_WPARAM(wParam);
        const int notches = fWheelRest / WHEEL_DELTA;
        fWheelRest -= notches * WHEEL_DELTA;
        const TextIndex lines = perNotch == WHEEL_PAGESCROLL ? linesPerPage() : TextIndex(perNotch);
        scrollTo(fFirstLine - notches * lines, fOffsetX);
        return 0;
    }
    case WM_CONTEXTMENU:
        showMenu({short(LOWORD(lParam)), short(HIWORD(lParam))});
        return 0;
    case WM_SIZE:
        // A larger window lowers the scroll limits, so the unchanged position is passed through
        // the clamping again.
        scrollTo(fFirstLine, fOffsetX);
        return 0;
    case WM_ERASEBKGND:
        // paint() fills the whole client area itself, so erasing first would only cause flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(fWindow, &ps);
        paint(dc, ps.rcPaint);
        EndPaint(fWindow, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(fWindow, message, wParam, lParam);
    }
}

} // namespace dialogs::win32

#pragma once

#include "dialogs/layout/TextCaret.h"
#include "platform/TextLines.h"

#include <windows.h>

#include <string>

namespace dialogs::win32 {

// A read-only view of a long text in a fixed-width font, without wrapping: it draws only the
// lines in sight, so a report of a million lines opens at once. Caret, selection by mouse and
// keyboard, scrolling by keys and wheel, copy (Ctrl+C, Ctrl+Insert, its menu), select all
// (Ctrl+A); no scroll bars are shown, the view follows the caret. Typed text never goes in; Tab
// leaves it as it leaves any control, and Enter in it does nothing.
class ReportView {
public:
    ReportView() = default;
    ReportView(const ReportView&) = delete;
    ReportView& operator=(const ReportView&) = delete;
    ~ReportView();

    // The view as a child window of parent, in a tab stop of its own.
    HWND create(HWND parent, const RECT& r, int id, HFONT font);
    HWND handle() const { return fWindow; }
    // The view of a window made by create(); null for any other.
    static ReportView* of(HWND window);

    // Takes the lines over (moved in, never copied); the caret goes to the start.
    void setLines(platform::TextLines lines);
    const ReportLines& text() const { return fText; }

    TextPos caret() const { return fCaret; }
    TextPos anchor() const { return fAnchor; }
    // Moves the caret; with keepAnchor the selection runs from the anchor to it.
    void setCaret(TextPos p, bool keepAnchor = false);
    bool hasSelection() const { return fCaret != fAnchor; }
    // Lines joined by CR LF, as the clipboard keeps text.
    std::u16string selectedText() const;
    void selectAll();
    // Puts the selection on the clipboard; false when there is none or the clipboard refused it.
    bool copy() const;

    TextIndex firstVisibleLine() const { return fFirstLine; }
    int horizontalOffset() const { return fOffsetX; }
    TextIndex linesPerPage() const;
    int cellWidth() const { return fCellWidth; }
    int lineHeight() const { return fLineHeight; }
    // The view's client point of a place's cell (top left), and the place at a point.
    POINT pointAt(TextPos p) const;
    TextPos posAt(POINT client) const;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool moveByKey(WPARAM key);
    void paint(HDC dc, const RECT& area);
    void paintLine(HDC dc, TextIndex line, int y, TextIndex firstColumn, TextIndex lastColumn);
    void ensureCaretVisible();
    void placeCaret();
    void scrollTo(TextIndex firstLine, int offsetX);
    void showMenu(POINT screen);

    HWND fWindow = nullptr;
    HFONT fFont = nullptr;
    ReportLines fText;
    TextPos fCaret, fAnchor;
    TextIndex fGoalColumn = 0; // the column vertical moves aim for
    TextIndex fFirstLine = 0;
    int fOffsetX = 0;
    int fCellWidth = 8;
    int fLineHeight = 16;
    int fAscent = 12;
    bool fSelecting = false; // the left button is held over the text
    bool fHasCaret = false;
    int fWheelRest = 0; // wheel turns below a notch
    std::u16string fScratch;
};

} // namespace dialogs::win32

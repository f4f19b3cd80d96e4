/*
 * Shows and edits a long report on a fixed grid, where a place is its line times the line height
 * and its column times the cell width. The hidden scroll bars hold the view's position, vertically
 * in lines and horizontally in pixels, and painting draws just the rows and columns in sight.
 * Keys, mouse and input method end in setCaret or in edit. The latter changes the text, records an
 * undo step, renews the scroll ranges and then sets the caret, in that order.
 */
#include "dialogs/ReportView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace dialogs {

namespace {

constexpr int kMargin = 4; // round the text, inside the frame
constexpr int kCaretWidth = 1;

// One row of the key table: a standard key, the caret move it stands for, and whether the anchor
// stays so that the selection grows.
struct KeyMove {
    QKeySequence::StandardKey key;
    CaretMove move;
    bool select;
};

// The platform's own bindings, so the keys are the ones every text field there answers to.
constexpr KeyMove kKeyMoves[] = {
    {QKeySequence::MoveToNextChar, CaretMove::NextChar, false},
    {QKeySequence::MoveToPreviousChar, CaretMove::PreviousChar, false},
    {QKeySequence::MoveToNextWord, CaretMove::NextWord, false},
    {QKeySequence::MoveToPreviousWord, CaretMove::PreviousWord, false},
    {QKeySequence::MoveToStartOfLine, CaretMove::LineStart, false},
    {QKeySequence::MoveToEndOfLine, CaretMove::LineEnd, false},
    {QKeySequence::MoveToNextLine, CaretMove::NextLine, false},
    {QKeySequence::MoveToPreviousLine, CaretMove::PreviousLine, false},
    {QKeySequence::MoveToNextPage, CaretMove::NextPage, false},
    {QKeySequence::MoveToPreviousPage, CaretMove::PreviousPage, false},
    {QKeySequence::MoveToStartOfDocument, CaretMove::DocumentStart, false},
    {QKeySequence::MoveToEndOfDocument, CaretMove::DocumentEnd, false},
    {QKeySequence::SelectNextChar, CaretMove::NextChar, true},
    {QKeySequence::SelectPreviousChar, CaretMove::PreviousChar, true},
    {QKeySequence::SelectNextWord, CaretMove::NextWord, true},
    {QKeySequence::SelectPreviousWord, CaretMove::PreviousWord, true},
    {QKeySequence::SelectStartOfLine, CaretMove::LineStart, true},
    {QKeySequence::SelectEndOfLine, CaretMove::LineEnd, true},
    {QKeySequence::SelectNextLine, CaretMove::NextLine, true},
    {QKeySequence::SelectPreviousLine, CaretMove::PreviousLine, true},
    {QKeySequence::SelectNextPage, CaretMove::NextPage, true},
    {QKeySequence::SelectPreviousPage, CaretMove::PreviousPage, true},
    {QKeySequence::SelectStartOfDocument, CaretMove::DocumentStart, true},
    {QKeySequence::SelectEndOfDocument, CaretMove::DocumentEnd, true},
};

// Key text that goes into the text: no control characters (Tab, Escape, Ctrl+letter codes), and
// not a Ctrl, Alt or Meta shortcut; Ctrl with Alt is AltGr on Windows keyboards.
bool isTypedText(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool altGr = mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier);
    if (!altGr && (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // Tested by code point rather than UTF-16 unit, so a surrogate pair is judged as the character
    // it forms. One control character rejects the whole text.
    const QList<uint> codePoints = text.toUcs4();
    return std::none_of(codePoints.begin(), codePoints.end(), [](uint c) {
        return QChar::category(char32_t(c)) == QChar::Other_Control;
    });
}

} // namespace

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Hidden bars still keep value, range and steps, which the rest of the class uses as its
    // scroll position.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    viewport()->setCursor(Qt::IBeamCursor);
    // The font comes first, because the scroll ranges are worked out from the cell size.
    measureFont();
    updateScrollRanges();
}

void ReportView::setPlainText(const QString& text) {
    setText(ReportText(text));
}

void ReportView::setLines(platform::TextLines lines) {
    setText(ReportText(std::move(lines)));
}

void ReportView::setText(ReportText text) {
    fText = std::move(text);
    fCaret = fAnchor = TextPos{};
    fGoalColumn = 0;
    // Undo steps hold places in the old text, which mean nothing in the new one.
    fUndo.clear();
    fPreedit.clear();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollRanges();
    viewport()->update();
}

// The common end of caret moves and edits. It makes the new column the goal for vertical moves, so
// moveByKey has to put the old goal back after such a move.
void ReportView::setCaret(TextPos p, bool keepAnchor) {
    fCaret = fText.clamp(p);
    if (!keepAnchor)
        fAnchor = fCaret;
    fGoalColumn = fCaret.column;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void ReportView::selectAll() {
    fAnchor = {0, 0};
    // With the caret at the end, the view scrolls to the last line.
    fCaret = fText.end();
    fGoalColumn = fCaret.column;
    ensureCaretVisible();
    viewport()->update();
}

void ReportView::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// Replaces the text between two places, given in either order, and makes the change undoable. An
// empty range with no text leaves the undo list alone.
void ReportView::edit(TextPos a, TextPos b, QStringView text, EditKind kind) {
    a = fText.clamp(a);
    b = fText.clamp(b);
    if (b < a)
        std::swap(a, b);
    if (a == b && text.isEmpty())
        return;
    QString removed = fText.between(a, b);
    // The smaller place a stays valid after the removal, so the new text can go in there.
    fText.remove(a, b);
    const TextPos end = fText.insert(a, text);

    Edit* last = fUndo.empty() ? nullptr : &fUndo.back();
    if (last && last->kind == kind && kind == EditKind::Typing && removed.isEmpty() &&
        last->insertedEnd == a) {
        // Typing on where the last insertion ended extends that step: "a" at column 0 ends at 1,
        // "b" starts at 1, and one undo takes out both.
        last->insertedEnd = end;
    } else if (last && last->kind == kind && kind == EditKind::Backspace && last->from == b) {
        // Backspace runs leftwards, so the newly removed text goes in front. In "abc", removing
        // "c" and then "b" leaves one step that starts at column 1 and holds "bc".
        last->removed.prepend(removed);
        last->from = last->insertedEnd = a;
    } else if (last && last->kind == kind && kind == EditKind::Delete && last->from == a) {
        // Delete keeps its place while the text after it moves up, so the removed text is added at
        // the end.
        last->removed.append(removed);
    } else {
        // The caret and anchor are still those from before the edit, since setCaret runs last.
        // Steps of kind Other never merge.
        fUndo.push_back({kind, a, end, std::move(removed), fCaret, fAnchor});
    }
    // The ranges must be renewed before setCaret, because a scroll bar limits the values it is
    // given to its range.
    updateScrollRanges();
    setCaret(end);
}

// Deletes the selection if there is one, otherwise the stretch between the caret and one step
// towards the given side. Backspace and Delete can share this because edit sorts the two ends.
void ReportView::removeOneOrSelection(CaretMove towards, EditKind kind) {
    if (hasSelection())
        edit(fAnchor, fCaret, {}, EditKind::Other);
    else
        edit(moveCaret(fText, fCaret, towards, 0, 1), fCaret, {}, kind);
}

void ReportView::insertText(QStringView text) {
    // Kind Other makes a paste an undo step of its own, apart from typing before or after it.
    edit(fAnchor, fCaret, text, EditKind::Other);
}

void ReportView::deleteSelection() {
    if (hasSelection())
        edit(fAnchor, fCaret, {}, EditKind::Other);
}

void ReportView::cut() {
    if (!hasSelection())
        return;
    copy();
    deleteSelection();
}

void ReportView::paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        insertText(text);
}

// Takes back the latest step. In "abc" with "b" overtyped by "X", the step holds columns 1 to 2
// and "b": the "X" goes out and the "b" comes back at column 1. The step is dropped, not kept for
// a redo.
void ReportView::undo() {
    if (fUndo.empty())
        return;
    const Edit e = std::move(fUndo.back());
    fUndo.pop_back();
    // Removal comes first, as insertedEnd is a place in the text that still has the insertion.
    fText.remove(e.from, e.insertedEnd);
    fText.insert(e.from, e.removed);
    updateScrollRanges();
    // Set directly, because setCaret with keepAnchor moves the caret alone and so restores the old
    // selection.
    fAnchor = e.anchorBefore;
    setCaret(e.caretBefore, true);
}

qsizetype ReportView::firstVisibleLine() const {
    return verticalScrollBar()->value();
}

int ReportView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

qsizetype ReportView::linesPerPage() const {
    // Whole lines only: a height of 208 with lines of 16 gives 200 / 16 = 12. At least 1, so that
    // paging still moves in a tiny view.
    return std::max(1, (viewport()->height() - 2 * kMargin) / std::max(1, fLineHeight));
}

// The top left corner of a character cell in viewport coordinates; posAt goes the other way.
QPointF ReportView::pointAt(TextPos p) const {
    return {kMargin + double(p.column) * fCellWidth - horizontalOffset(),
            double(kMargin + (p.line - firstVisibleLine()) * fLineHeight)};
}

TextPos ReportView::posAt(QPoint point) const {
    // Rounding down matters above the text: y = 0 gives row -1, the line before the first visible
    // one, so dragging there scrolls up.
    const double row = std::floor(double(point.y() - kMargin) / fLineHeight);
    // Goes to the nearest gap between characters: with cells of 8, a point 13 pixels into the text
    // gives 1.6 and so column 2.
    const double column =
        std::round((point.x() + horizontalOffset() - kMargin) / std::max(1.0, fCellWidth));
    return fText.clamp({firstVisibleLine() + qsizetype(row), qsizetype(std::max(0.0, column))});
}

// The entries are enabled by the state at this moment, so a menu should be made anew each time it
// is shown.
QMenu* ReportView::createContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto add = [&](const QString& text, void (ReportView::*slot)(), QKeySequence::StandardKey key,
                   bool enabled) {
        QAction* a = menu->addAction(text, this, slot);
        a->setShortcut(key);
        a->setEnabled(enabled);
    };
    add(tr("&Undo"), &ReportView::undo, QKeySequence::Undo, canUndo());
    menu->addSeparator();
    add(tr("Cu&t"), &ReportView::cut, QKeySequence::Cut, hasSelection());
    // Added by hand because copy is const, and its pointer does not fit the slot type that add
    // takes.
    QAction* copyAction = menu->addAction(tr("&Copy"), this, &ReportView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    add(tr("&Paste"), &ReportView::paste, QKeySequence::Paste,
        !QGuiApplication::clipboard()->text().isEmpty());
    add(tr("&Delete"), &ReportView::deleteSelection, QKeySequence::Delete, hasSelection());
    menu->addSeparator();
    add(tr("Select &All"), &ReportView::selectAll, QKeySequence::SelectAll, true);
    return menu;
}

void ReportView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measureFont();
        updateScrollRanges();
        viewport()->update();
    }
}

void ReportView::measureFont() {
    const QFontMetricsF fm(font());
    // A fixed-width font: every character takes the width of a digit.
    fCellWidth = fm.horizontalAdvance(QLatin1Char('0'));
    // The width must stay positive, since painting divides by it.
    if (fCellWidth <= 0)
        fCellWidth = std::max(1.0, fm.averageCharWidth());
    fLineHeight = std::max(1, QFontMetrics(font()).lineSpacing());
}

void ReportView::updateScrollRanges() {
    const qsizetype page = linesPerPage();
    QScrollBar* v = verticalScrollBar();
    // The unit is a line: 100 lines with 12 to a page give 0 to 88, and at 88 the last line is at
    // the bottom.
    v->setRange(0, int(std::max<qsizetype>(0, fText.lineCount() - page)));
    v->setPageStep(int(page));
    v->setSingleStep(1);

    const int width = viewport()->width();
    const double content = 2 * kMargin + double(fText.longestLine()) * fCellWidth + kCaretWidth;
    QScrollBar* h = horizontalScrollBar();
    const double limit = std::numeric_limits<int>::max();
    // The width stays a double until it is cut to the int range, so a huge line cannot overflow
    // the cast. A longest line of 100 cells of 8 needs 809 pixels, which leaves a range of 209 in
    // a view 600 wide.
    h->setRange(0, std::max(0, int(std::min(std::ceil(content), limit)) - width));
    h->setPageStep(std::max(1, width));
    h->setSingleStep(std::max(1, int(std::ceil(fCellWidth))));
}

void ReportView::ensureCaretVisible() {
    QScrollBar* v = verticalScrollBar();
    const qsizetype page = linesPerPage();
    if (fCaret.line < v->value())
        v->setValue(int(fCaret.line));
    else if (fCaret.line >= v->value() + page)
        v->setValue(int(fCaret.line - page + 1));

    // Sideways by a quarter of the view at a time, so that typing-speed moves do not jump.
    QScrollBar* h = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kMargin;
    const double x = double(fCaret.column) * fCellWidth; // in the text, without margin or offset
    // With 400 pixels of width, cells of 8 and no offset, a caret at 500 ends at 508, past the
    // edge. The offset becomes 508 - 400 + 100 = 208, which leaves a quarter of the view free to
    // its right.
    if (x < h->value())
        h->setValue(std::max(0, int(std::floor(x)) - width / 4));
    else if (x + fCellWidth > h->value() + width)
        h->setValue(int(std::ceil(x + fCellWidth)) - width + width / 4);
}

void ReportView::restartBlink() {
    // Shown at once, so the caret stays visible while it moves. If the system turns flashing off,
    // the timer stops and the caret stays on.
    fCaretShown = true;
    const int flash = QApplication::cursorFlashTime();
    // The flash time covers a whole on and off cycle, so the timer runs at half of it.
    if (hasFocus() && flash > 0)
        fBlink.start(flash / 2, this);
    else
        fBlink.stop();
}

void ReportView::timerEvent(QTimerEvent* event) {
    // Other timers belong to the base class.
    if (event->timerId() != fBlink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    fCaretShown = !fCaretShown;
    viewport()->update();
}

void ReportView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void ReportView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    fBlink.stop();
    viewport()->update();
}

void ReportView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRanges();
}

void ReportView::scrollContentsBy(int, int) {
    // Repaints everything instead of shifting pixels; painting reads the new offsets from the
    // scroll bars.
    viewport()->update();
}

bool ReportView::moveByKey(QKeyEvent* event) {
    for (const KeyMove& k : kKeyMoves) {
        if (!event->matches(k.key))
            continue;
        const qsizetype page = linesPerPage();
        // Saved because setCaret overwrites it. Going down from column 30 through a line of 5
        // characters, the next step still aims for column 30.
        const qsizetype goal = fGoalColumn;
        // A page step scrolls the view by the page too, so the caret keeps its place in sight.
        if (k.move == CaretMove::NextPage || k.move == CaretMove::PreviousPage) {
            // Scrolled before the caret moves, so that ensureCaretVisible normally finds it in
            // sight already. Near either end the bar stops early.
            QScrollBar* v = verticalScrollBar();
            v->setValue(v->value() + int(k.move == CaretMove::NextPage ? page : -page));
        }
        setCaret(moveCaret(fText, fCaret, k.move, goal, page), k.select);
        if (isVerticalMove(k.move))
            fGoalColumn = goal;
        return true;
    }
    return false;
}

bool ReportView::editByKey(QKeyEvent* event) {
    // Shift does not change what Backspace and Enter do.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag is dropped above, so keypad Enter counts as plain. The test for Delete is
    // stricter and excludes Shift, as Shift+Delete is a cut key on some platforms.
    const bool plain = (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->key() == Qt::Key_Backspace && plain)
        removeOneOrSelection(CaretMove::PreviousChar, EditKind::Backspace);
    else if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier)
        removeOneOrSelection(CaretMove::NextChar, EditKind::Delete);
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain)
        edit(fAnchor, fCaret, u"\n", EditKind::Other);
    else if (isTypedText(event))
        edit(fAnchor, fCaret, event->text(), EditKind::Typing);
    else
        return false;
    return true;
}

void ReportView::keyPressEvent(QKeyEvent* event) {
    // Tested apart so that Ctrl+Insert copies even where it is not among the platform's copy keys.
    const bool ctrlInsert =
        event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier;
    if (event->matches(QKeySequence::Copy) || ctrlInsert) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (!moveByKey(event) && !editByKey(event)) {
        event->ignore(); // not a key of this view: the window may want it
        return;
    }
    event->accept();
}

void ReportView::inputMethodEvent(QInputMethodEvent* event) {
    // The committed text replaces the selection, or what the input method asks to replace round
    // the caret. Text still being composed is drawn over the text at the caret until then.
    fPreedit = event->preeditString();
    viewport()->update();
    TextPos a = fAnchor, b = fCaret;
    if (!hasSelection() && event->replacementLength() > 0) {
        // The start is relative to the caret: at column 10, a start of -3 and a length of 3
        // replace columns 7 to 10. The range lies in the caret's line, and edit clamps it.
        a = {fCaret.line, fCaret.column + event->replacementStart()};
        b = {fCaret.line, a.column + event->replacementLength()};
    }
    if (!event->commitString().isEmpty() || a != b)
        edit(a, b, event->commitString(), EditKind::Typing);
    event->accept();
}

QVariant ReportView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // Input methods expect widget coordinates, so the viewport's offset inside the frame is
        // added.
        return QRectF(pointAt(fCaret) + QPointF(viewport()->pos()),
                      QSizeF(kCaretWidth, fLineHeight));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Positions are columns of the caret's line, which is also what is handed out as the
        // surrounding text.
        return int(fCaret.column);
    case Qt::ImAnchorPosition:
        // An anchor on another line has no position in that text, so the caret's own column stands
        // in for it.
        return int(fAnchor.line == fCaret.line ? fAnchor.column : fCaret.column);
    case Qt::ImSurroundingText:
        return fText.line(fCaret.line);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void ReportView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setCaret(posAt(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
    // Lets only a drag that began with a left press in this view change the selection.
    fSelecting = true;
}

void ReportView::mouseMoveEvent(QMouseEvent* event) {
    // Dragging past an edge scrolls by a line or a column per move.
    if (fSelecting && event->buttons().testFlag(Qt::LeftButton))
        setCaret(posAt(event->position().toPoint()), true);
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        fSelecting = false;
}

// Selects the word under the pointer: the first setCaret puts the anchor at its start, the second
// extends to its end. Since fSelecting stays off, dragging on after the double click does not
// change the selection.
void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const TextRange word = wordAt(fText, posAt(event->position().toPoint()));
    setCaret(word.from);
    setCaret(word.to, true);
}

void ReportView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu(this);
    // popup returns at once, so the menu has to free itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ReportView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setFont(font());
    const qsizetype first = firstVisibleLine();
    // The two extra rows cover the margin and a row cut off at the bottom.
    const qsizetype rows = viewport()->height() / fLineHeight + 2;
    const qsizetype last = std::min(fText.lineCount(), first + rows);
    // With an offset of 20 and cells of 8, (20 - 4) / 8 makes column 2 the first one drawn.
    const qsizetype firstColumn =
        qsizetype(std::floor(std::max(0, horizontalOffset() - kMargin) / fCellWidth));
    const qsizetype lastColumn =
        firstColumn + qsizetype(std::ceil(viewport()->width() / fCellWidth)) + 2;
    const double ascent = QFontMetricsF(font()).ascent();
    for (qsizetype line = first; line < last; ++line)
        paintLine(p, line, kMargin + int(line - first) * fLineHeight, ascent, firstColumn,
                  lastColumn);

    if (!fPreedit.isEmpty())
        paintPreedit(p, ascent);
    // Painted last, so neither the text nor the composed text covers the caret.
    if (hasFocus() && fCaretShown) {
        const QPointF at = pointAt(fCaret);
        p.fillRect(QRectF(at.x(), at.y(), kCaretWidth, fLineHeight),
                   palette().color(QPalette::Text));
    }
}

void ReportView::paintPreedit(QPainter& p, double ascent) {
    QFont underlined = font();
    underlined.setUnderline(true);
    const QPointF at = pointAt(fCaret);
    const double width = QFontMetricsF(underlined).horizontalAdvance(fPreedit);
    const QColor ground = viewport()->palette().color(viewport()->backgroundRole());
    // Wipes the cells first, because the composed text lies over the line's own text, which is not
    // moved aside.
    p.fillRect(QRectF(at.x(), at.y(), width, fLineHeight), ground);
    p.setFont(underlined);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QPointF(at.x(), at.y() + ascent), fPreedit);
    p.setFont(font());
}

void ReportView::paintLine(QPainter& p, qsizetype line, int y, double ascent, qsizetype firstColumn,
                           qsizetype lastColumn) {
    const QString text = fText.line(line);
    const TextPos from = std::min(fAnchor, fCaret), to = std::max(fAnchor, fCaret);
    // Selected columns of this line; a selected line break shows as one cell past the end.
    qsizetype selFrom = 0, selTo = 0;
    if (line >= from.line && line <= to.line) {
        selFrom = line == from.line ? from.column : 0;
        selTo = line == to.line ? to.column : text.size() + 1;
    }
    auto x = [&](qsizetype column) { return kMargin + column * fCellWidth - horizontalOffset(); };
    const qsizetype shownTo = std::min(lastColumn, text.size());
    qsizetype shownFrom = std::min(firstColumn, shownTo);
    // Starting on the second half of a surrogate pair would draw a broken character, so the run
    // begins one unit earlier.
    if (shownFrom > 0 && shownFrom < text.size() && text.at(shownFrom).isLowSurrogate())
        --shownFrom;

    // The highlight goes down before the text, which it would otherwise cover.
    if (selFrom < selTo) {
        const qsizetype a = std::max(selFrom, firstColumn), b = std::min(selTo, lastColumn);
        if (a < b)
            p.fillRect(QRectF(x(a), y, (b - a) * fCellWidth, fLineHeight),
                       palette().color(QPalette::Highlight));
    }
    const double baseline = y + ascent;
    // Drawn in up to three runs: before, inside and after the selection.
    const qsizetype cuts[] = {shownFrom, std::clamp(selFrom, shownFrom, shownTo),
                              std::clamp(selTo, shownFrom, shownTo), shownTo};
    // With columns 0 to 20 shown and 5 to 9 selected, the cuts are 0, 5, 9 and 20. Without a
    // selection the first two runs are empty and the third draws the line in the normal colour.
    for (int i = 0; i < 3; ++i) {
        const qsizetype a = cuts[i], b = cuts[i + 1];
        if (a >= b)
            continue;
        p.setPen(palette().color(i == 1 ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(QPointF(x(a), baseline), text.mid(a, b - a));
    }
}

} // namespace dialogs

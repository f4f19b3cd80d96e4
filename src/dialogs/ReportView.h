#pragma once

#include "dialogs/ReportText.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>

class QMenu;

namespace dialogs {

// A view of a long text in a fixed-width font, without wrapping: it keeps the text compactly
// (ReportText) and draws only the lines in sight, so a report of a million lines opens at once.
// Caret, selection by mouse and keyboard, scrolling by keys and wheel; no scroll bars are shown,
// the view follows the caret. The text can be edited as in a plain text box (typing, input method
// commits, Backspace, Delete, Enter, cut, copy, paste, undo); the text handed in is left as it was.
class ReportView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);

    // Shows a text, split at its line breaks; the caret goes to the start.
    void setPlainText(const QString& text);
    // Shows lines taken over as they are (moved in, never copied); the caret goes to the start.
    void setLines(platform::TextLines lines);
    QString toPlainText() const { return fText.joined(); }
    const ReportText& text() const { return fText; }

    TextPos caret() const { return fCaret; }
    TextPos anchor() const { return fAnchor; }
    // Moves the caret; with keepAnchor the selection runs from the anchor to it.
    void setCaret(TextPos p, bool keepAnchor = false);
    bool hasSelection() const { return fCaret != fAnchor; }
    QString selectedText() const { return fText.between(fAnchor, fCaret); }
    void selectAll();
    void copy() const;
    void cut();
    void paste();
    // Removes the selection, as Delete does.
    void deleteSelection();
    // Puts text in place of the selection (or at the caret), as if it was pasted.
    void insertText(QStringView text);
    // Takes back the last edit not yet taken back, with the caret and selection it had before.
    void undo();
    bool canUndo() const { return !fUndo.empty(); }

    // The first line in sight, and how far the lines are scrolled to the left, in pixels.
    qsizetype firstVisibleLine() const;
    int horizontalOffset() const;
    // Whole lines that fit into the view.
    qsizetype linesPerPage() const;

    // Geometry of the fixed-width grid, in viewport coordinates.
    double cellWidth() const { return fCellWidth; }
    int lineHeight() const { return fLineHeight; }
    QPointF pointAt(TextPos p) const; // the top left of the place's cell
    TextPos posAt(QPoint viewportPoint) const;

    // The menu that a right click opens (the caller owns it).
    QMenu* createContextMenu(QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void setText(ReportText text);
    void measureFont();
    void updateScrollRanges();
    void ensureCaretVisible();
    void restartBlink();
    bool moveByKey(QKeyEvent* event);
    bool editByKey(QKeyEvent* event);

    // What made an edit; runs of typing, of Backspace and of Delete are taken back as one.
    enum class EditKind { Typing, Backspace, Delete, Other };
    // Replaces the text between two places by another and keeps what undoes it.
    void edit(TextPos a, TextPos b, QStringView text, EditKind kind);
    void removeOneOrSelection(CaretMove towards, EditKind kind);
    void paintPreedit(QPainter& p, double ascent);
    void paintLine(QPainter& p, qsizetype line, int y, double ascent, qsizetype firstColumn,
                   qsizetype lastColumn);

    ReportText fText;
    TextPos fCaret, fAnchor;
    qsizetype fGoalColumn = 0; // the column vertical moves aim for
    double fCellWidth = 8;
    int fLineHeight = 16;
    bool fCaretShown = true;
    bool fSelecting = false; // the left button is held over the text
    QBasicTimer fBlink;

    struct Edit {
        EditKind kind;
        TextPos from;        // where the edit starts
        TextPos insertedEnd; // where the inserted text ends
        QString removed;     // lines joined by LF
        TextPos caretBefore, anchorBefore;
    };
    std::vector<Edit> fUndo;
    QString fPreedit; // what an input method is composing, shown at the caret
};

} // namespace dialogs

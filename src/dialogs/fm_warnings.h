#pragma once

#include "platform/TextLines.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace dialogs {
class ReportView;
}

namespace fm_warnings {

// The warnings window: a heading above a fixed-width, unwrapped text area and a "Close" button.
// The text area draws only the lines in sight, so a report of any length shows at once.
class TfmWarnings : public QDialog {
    Q_OBJECT
public:
    explicit TfmWarnings(QWidget* parent = nullptr);

    dialogs::ReportView* Memo1 = nullptr;
    QPushButton* LMDButton1 = nullptr;
    QLabel* lb1 = nullptr;

    void LMDButton1Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows Heading and Text (split at its line breaks) in a new warnings window, modally; returns
// when the operator has closed it. The window is freed on every path.
void ShowWarnings(QString Heading, const QString& Text);
// The same with the text's lines handed over (moved in, never copied): how a run hands its
// report to the window.
void ShowWarnings(QString Heading, platform::TextLines Text);

} // namespace fm_warnings

#pragma once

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
// when the operator has closed it. The window is freed on every path. The texts are taken by
// value so that a caller can hand a large report over without a copy (std::move).
void ShowWarnings(QString Heading, QString Text);

} // namespace fm_warnings

#include "app/fm_main.h"

#include "app/Application.h"
#include "data/dm_main.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/LineBreaks.h"
#include "dialogs/NamedFont.h"
#include "dialogs/WindowFrame.h"
#include "dialogs/fm_warnings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

namespace {

const QString kMainFont = QStringLiteral("Arial Rounded MT Bold");
// A label repaint costs more than a database row on a large store.
constexpr qint64 kFrameMs = 16;

QString displayText(const std::u16string& text) {
    return dialogs::withLineFeeds(QString::fromStdU16String(text));
}

} // namespace

TfmMain::TfmMain(dm_main::Tdm& dm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      fDm(dm) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Vellicor"));
    setFixedSize(526, 330);
    setFont(dialogs::namedFont(kMainFont, 16));

    lb1 = new QLabel(QStringLiteral("lb1"), this);
    lb1->setObjectName(QStringLiteral("lb1"));
    lb1->setGeometry(47, 24, 433, 42);
    lb1->setFont(dialogs::namedFont(kMainFont, 16));
    lb1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lb1->setTextFormat(Qt::PlainText);

    cbBackup = new QCheckBox(QStringLiteral("Yes, I've done a backup"), this);
    cbBackup->setObjectName(QStringLiteral("cbBackup"));
    cbBackup->setFont(dialogs::namedFont(kMainFont, 13));
    cbBackup->setGeometry(96, 96, 171, 20);
    cbBackup->setToolTip(QString());
    cbBackup->adjustSize(); // it sizes itself to its caption
    cbBackup->move(96, 96);

    cmStart = new QToolButton(this);
    cmStart->setObjectName(QStringLiteral("cmStart"));
    cmStart->setText(QStringLiteral("Start"));
    cmStart->setGeometry(174, 152, 177, 97);
    cmStart->setFocusPolicy(Qt::NoFocus); // worked with the mouse only
    cmStart->setCursor(Qt::PointingHandCursor);
    connect(cmStart, &QToolButton::clicked, this, [this] {
        // Failures outside the run's own handling go to the default error report.
        try {
            cmStartClick();
        } catch (...) {
            app::showDefaultErrorReport(std::current_exception());
        }
    });

    for (QLabel** status : {&lbStatus1, &lbStatus2}) {
        *status = new QLabel(QStringLiteral("   "), this);
        (*status)->setFont(dialogs::namedFont(kMainFont, 13));
        (*status)->setTextFormat(Qt::PlainText);
        (*status)->setAutoFillBackground(true);
    }
    lbStatus1->setObjectName(QStringLiteral("lbStatus1"));
    lbStatus2->setObjectName(QStringLiteral("lbStatus2"));
    lbStatus1->setGeometry(56, 272, 11, 17);
    lbStatus2->setGeometry(56, 295, 11, 17);
    setStatus(lbStatus1, QStringLiteral("   "));
    setStatus(lbStatus2, QStringLiteral("   "));

    // The dialog frame: close box and help button, no minimise or maximise box, drawn by the
    // window itself where the window manager would add them anyway.
    dialogs::applyOwnFrame(this);

    // Centred on the primary screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!fShown) {
        fShown = true;
        FormShow();
    }
}

void TfmMain::FormShow() {
    lb1->setText(displayText(u"Database :\r\n" + fDm._remDataFile));
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // A run must end before the window may close; the run closes it itself when it finishes.
    if (fRunning)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TfmMain::setStatus(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

void TfmMain::groupProgress(int row, int total, const std::u16string& description) {
    setStatus(lbStatus1, displayText(app::groupCaption(row, total, description)));
    letEventsRun(false);
}

void TfmMain::productProgress(int row, int total, const std::u16string& posDescription) {
    setStatus(lbStatus2, displayText(app::productCaption(row, total, posDescription)));
    letEventsRun(false);
}

void TfmMain::letEventsRun(bool force) {
    // The captions always hold the latest texts; painting them and taking input happens at most
    // once per display frame, which keeps the window responsive without costing the run more
    // than its database work.
    if (!force && fLastPaint.isValid() && fLastPaint.elapsed() < kFrameMs)
        return;
    fLastPaint.restart();
    QCoreApplication::processEvents();
}

void TfmMain::cmStartClick() {
    if (fRunning)
        return;
    app::runStartButton(*this, fDm.conx);
}

bool TfmMain::backupTicked() const {
    return cbBackup->isChecked();
}

void TfmMain::showError(const std::u16string& message) {
    AdvDialogs::DlgError(QString::fromStdU16String(message), QString());
}

void TfmMain::showInfo(const std::u16string& message) {
    AdvDialogs::DlgInfo(QString::fromStdU16String(message), QString());
}

void TfmMain::showWarnings(const std::u16string& heading, const std::u16string& text) {
    fm_warnings::ShowWarnings(QString::fromStdU16String(heading), QString::fromStdU16String(text));
}

void TfmMain::setRunning(bool running) {
    fRunning = running;
    cmStart->setEnabled(!running);
    if (running)
        fLastPaint.invalidate();
}

void TfmMain::closeWindow() {
    close();
}

#include "app/fm_main.h"

#include "app/Application.h"
#include "data/dm_main.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/LineBreaks.h"
#include "dialogs/NamedFont.h"
#include "dialogs/WindowFrame.h"
#include "dialogs/fm_warnings.h"
#include "frontend/MainForm.h"
#include "frontend/WindowTexts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <utility>

namespace {

using frontend::kMainForm;
using frontend::MainControl;

QString displayText(const std::u16string& text) {
    return dialogs::withLineFeeds(QString::fromStdU16String(text));
}

QString qs(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QFont formFont(const frontend::FormFont& font) {
    return dialogs::namedFont(qs(font.family), font.pixelHeight, font.bold);
}

// A control of the form: its name, font and designed place and size.
template <typename Widget>
Widget* place(Widget* widget, MainControl control) {
    const frontend::FormControl& c = kMainForm[control];
    widget->setObjectName(qs(c.name));
    widget->setFont(formFont(c.font));
    widget->setGeometry(c.rect.left, c.rect.top, c.rect.width, c.rect.height);
    return widget;
}

} // namespace

TfmMain::TfmMain(dm_main::Tdm& dm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      fDm(dm) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(qs(kMainForm.caption));
    setFixedSize(kMainForm.client.width, kMainForm.client.height);
    setFont(formFont(kMainForm.font));

    lb1 = place(new QLabel(qs(kMainForm[MainControl::lb1].caption), this), MainControl::lb1);
    lb1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lb1->setTextFormat(Qt::PlainText);

    cbBackup = place(new QCheckBox(qs(kMainForm[MainControl::cbBackup].caption), this),
                     MainControl::cbBackup);
    cbBackup->setToolTip(QString());
    cbBackup->adjustSize(); // it sizes itself to its caption
    cbBackup->move(kMainForm[MainControl::cbBackup].rect.left,
                   kMainForm[MainControl::cbBackup].rect.top);

    cmStart = place(new QToolButton(this), MainControl::cmStart);
    cmStart->setText(qs(kMainForm[MainControl::cmStart].caption));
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

    lbStatus1 = place(new QLabel(this), MainControl::lbStatus1);
    lbStatus2 = place(new QLabel(this), MainControl::lbStatus2);
    for (QLabel* status : {lbStatus1, lbStatus2}) {
        status->setTextFormat(Qt::PlainText);
        status->setAutoFillBackground(true);
    }
    setStatus(lbStatus1, qs(kMainForm[MainControl::lbStatus1].caption));
    setStatus(lbStatus2, qs(kMainForm[MainControl::lbStatus2].caption));

    // The dialog frame: close box and help button, no minimise or maximise box, drawn by the
    // window itself where the window manager would add them anyway.
    dialogs::applyOwnFrame(this);

    // Centred on the primary screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

TfmMain::~TfmMain() = default;

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!fShown) {
        fShown = true;
        FormShow();
    }
    // Without a window manager nobody else gives the window the keyboard, and the box would not
    // take Space until a click.
    activateWindow();
    if (!focusWidget())
        cbBackup->setFocus(Qt::ActiveWindowFocusReason);
}

void TfmMain::FormShow() {
    // A long path keeps its start and its file name, so the operator sees which file it is.
    const QFontMetrics metrics = lb1->fontMetrics();
    const frontend::DatabaseCaption caption = frontend::databaseCaption(
        fDm._remDataFile, lb1->contentsRect().width(),
        [&](std::u16string_view text) { return metrics.horizontalAdvance(qs(text)); });
    lb1->setText(displayText(caption.text));
    lb1->setToolTip(QString::fromStdU16String(caption.toolTip));
}

void TfmMain::closeEvent(QCloseEvent* event) {
    // A run must end before the window may close; the run closes it itself when it finishes.
    if (fRunning)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TfmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window has no minimise box; the window manager's menu offers it anyway, and a
    // minimised window would hide a run's progress: it comes straight back.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            activateWindow();
        });
}

void TfmMain::keyPressEvent(QKeyEvent* event) {
    // Enter never ticks the backup box: that is a confirmation the operator has to give.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // Alt+F4 closes the window as a window manager would, also where there is none; a window
    // manager takes the key itself and never passes it on. A run refuses the close as always.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmMain::setStatus(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
    // A long caption is cut at the client area's edge, not drawn over the frame.
    const int left = label->x() - dialogs::clientOrigin(this).x();
    label->resize(frontend::statusWidth(label->width(), left, kMainForm.client.width),
                  label->height());
}

void TfmMain::groupProgress(int row, int total, const std::u16string& description) {
    fDriver.lines().group(engine::groupCaption(row, total, description));
}

void TfmMain::productProgress(int row, int total, const std::u16string& posDescription) {
    fDriver.lines().product(engine::productCaption(row, total, posDescription));
}

void TfmMain::post() {
    QMetaObject::invokeMethod(
        this, [this] { fDriver.deliver(); }, Qt::QueuedConnection);
}

void TfmMain::runEvents() {
    QEventLoop events;
    fRunEvents = &events;
    // A stop of the whole program ends every event loop at once, this one too.
    events.exec();
    fRunEvents = nullptr;
}

void TfmMain::endEvents() {
    if (fRunEvents)
        fRunEvents->quit();
}

void TfmMain::showStatus(frontend::StatusLine line, const std::u16string& text, bool now) {
    setStatus(line == frontend::StatusLine::Group ? lbStatus1 : lbStatus2, displayText(text));
    if (now)
        repaint();
}

void TfmMain::runConversion(const std::function<void(engine::ConversionObserver&)>& work) {
    fDriver.run(work);
}

void TfmMain::cmStartClick() {
    if (fRunning)
        return;
    frontend::runStartButton(*this, fDm.conx);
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

void TfmMain::showWarnings(const std::u16string& heading, platform::TextLines text) {
    fDriver.lines().step(frontend::kOpeningWarningsCaption);
    // Once the Warnings window is up, the labels show the conversion again behind it.
    QTimer::singleShot(0, this, [this] { fDriver.lines().restore(); });
    fm_warnings::ShowWarnings(QString::fromStdU16String(heading), std::move(text));
    fDriver.lines().restore();
}

void TfmMain::setRunning(bool running) {
    // At the end the labels keep the conversion's last captions, not the words of a step that
    // stopped.
    if (fRunning && !running)
        fDriver.lines().restore();
    fRunning = running;
    cmStart->setEnabled(!running);
}

void TfmMain::closeWindow() {
    close();
}

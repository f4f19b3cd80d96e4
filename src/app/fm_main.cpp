#include "app/fm_main.h"

#include "app/Application.h"
#include "data/dm_main.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/LineBreaks.h"
#include "dialogs/NamedFont.h"
#include "dialogs/WindowFrame.h"
#include "dialogs/fm_warnings.h"
#include "frontend/WindowTexts.h"
#include "platform/Interrupt.h"
#include "suite/Exceptions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <exception>
#include <thread>
#include <utility>

namespace {

const QString kMainFont = QStringLiteral("Arial Rounded MT Bold");
// The designed client width, which the status lines stay inside.
constexpr int kClientWidth = 526;
// How often the window looks whether the run has gone quiet.
constexpr int kWaitTickMs = 200;
const QString kNoStatus = QStringLiteral("   ");

QString displayText(const std::u16string& text) {
    return dialogs::withLineFeeds(QString::fromStdU16String(text));
}

long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The run's observer, on the run's thread: it notes what the run tells and sends the window one
// queued call at a time to show it; the window shows the latest captions and every step.
class TfmMain::RunRelay : public engine::ConversionObserver {
public:
    explicit RunRelay(TfmMain& window) : fWindow(window) {}

    void groupProgress(int row, int total, const std::u16string& description) override {
        tell([&](RunNews& news) { news.group = engine::groupCaption(row, total, description); });
    }
    void productProgress(int row, int total, const std::u16string& posDescription) override {
        tell([&](RunNews& news) {
            news.product = engine::productCaption(row, total, posDescription);
        });
    }
    void stepStarted(engine::RunStep step) override {
        tell([step](RunNews& news) { news.steps.push_back(step); });
    }
    void repeatedKeyRow(const engine::GlyphRow&, bool) override { heard(); }
    void groupConverted(int32_t, const std::u16string&, int32_t, int32_t) override { heard(); }
    void groupSkipped(int32_t, const std::u16string&) override { heard(); }
    void productRekeyed(const engine::GlyphRow&, const std::u16string&) override { heard(); }
    void productSkipped(const engine::GlyphRow&, engine::SkipReason) override { heard(); }
    void duplicateRowRead() override { heard(); }

    // The run is still getting answers from the database.
    void heard() { fWindow.fNews.lastHeardMs.store(steadyMs(), std::memory_order_relaxed); }

private:
    template <typename Change>
    void tell(Change change) {
        heard();
        bool post = false;
        {
            const std::lock_guard<std::mutex> hold(fWindow.fNews.lock);
            change(fWindow.fNews);
            post = !fWindow.fNews.posted;
            fWindow.fNews.posted = true;
        }
        if (post)
            QMetaObject::invokeMethod(
                &fWindow, [window = &fWindow] { window->showNews(); }, Qt::QueuedConnection);
    }

    TfmMain& fWindow;
};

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
    setStatus(lbStatus1, kNoStatus);
    setStatus(lbStatus2, kNoStatus);
    fStatus2Text = kNoStatus;

    fWaitTimer.setInterval(kWaitTickMs);
    connect(&fWaitTimer, &QTimer::timeout, this, &TfmMain::showWait);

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
    const std::u16string& path = fDm._remDataFile;
    const QFontMetrics metrics = lb1->fontMetrics();
    const std::u16string shown =
        engine::elidePath(path, lb1->contentsRect().width(), [&](std::u16string_view text) {
            return metrics.horizontalAdvance(
                QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
        });
    lb1->setText(displayText(u"Database :\r\n" + shown));
    lb1->setToolTip(shown == path ? QString() : QString::fromStdU16String(path));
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
    // Enter presses the focused button (Space does already).
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && button &&
        button->isEnabled()) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmMain::setStatus(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
    // A long caption is cut at the client area's edge, not drawn over the frame.
    const int left = label->x() - dialogs::clientOrigin(this).x();
    label->resize(engine::statusWidth(label->width(), left, kClientWidth), label->height());
}

void TfmMain::groupProgress(int row, int total, const std::u16string& description) {
    fGroupCaption = displayText(engine::groupCaption(row, total, description));
    setStatus(lbStatus1, fGroupCaption);
}

void TfmMain::productProgress(int row, int total, const std::u16string& posDescription) {
    fProductCaption = displayText(engine::productCaption(row, total, posDescription));
    fStatus2Text = fProductCaption;
    fWaitShown = false;
    setStatus(lbStatus2, fProductCaption);
}

void TfmMain::showNews() {
    std::vector<engine::RunStep> steps;
    std::optional<std::u16string> group, product;
    {
        const std::lock_guard<std::mutex> hold(fNews.lock);
        steps.swap(fNews.steps);
        group.swap(fNews.group);
        product.swap(fNews.product);
        fNews.posted = false;
    }
    if (!fRunLive)
        return; // a call that arrived after its run had ended
    // Removing the repeated keys comes before the groups, every other step after them.
    auto show = [&](bool beforeGroups) {
        for (const engine::RunStep step : steps)
            if ((step == engine::RunStep::RemovingRepeatedKeys) == beforeGroups)
                showStep(QString::fromStdU16String(engine::stepCaption(step)));
    };
    show(true);
    if (group) {
        fGroupCaption = displayText(*group);
        setStatus(lbStatus1, fGroupCaption);
    }
    if (product) {
        fProductCaption = displayText(*product);
        fStatus2Text = fProductCaption;
        fWaitShown = false;
        setStatus(lbStatus2, fProductCaption);
    }
    show(false);
}

void TfmMain::showStep(const QString& caption) {
    setStatus(lbStatus1, caption);
    fStatus2Text = kNoStatus;
    fWaitShown = false;
    setStatus(lbStatus2, kNoStatus);
    // Painted now: a step may be over before the event loop would get to it.
    repaint();
}

void TfmMain::showWait() {
    const long long quiet = steadyMs() - fNews.lastHeardMs.load(std::memory_order_relaxed);
    if (fRunLive && quiet >= engine::kQuietBeforeWaitMs) {
        setStatus(lbStatus2,
                  QString::fromStdU16String(engine::waitCaption(static_cast<int>(quiet / 1000))));
        fWaitShown = true;
    } else if (fWaitShown) {
        setStatus(lbStatus2, fStatus2Text);
        fWaitShown = false;
    }
}

void TfmMain::restorePassCaptions() {
    setStatus(lbStatus1, fGroupCaption);
    fStatus2Text = fProductCaption;
    fWaitShown = false;
    setStatus(lbStatus2, fProductCaption);
}

void TfmMain::runConversion(const std::function<void(engine::ConversionObserver&)>& work) {
    {
        const std::lock_guard<std::mutex> hold(fNews.lock);
        fNews.steps.clear();
        fNews.group.reset();
        fNews.product.reset();
    }
    fNews.lastHeardMs.store(steadyMs(), std::memory_order_relaxed);
    fRunLive = true;
    fWaitTimer.start();

    RunRelay relay(*this);
    std::exception_ptr failure;
    QEventLoop loop;
    {
        std::jthread worker([&] {
            try {
                work(relay);
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // The window's thread goes on painting and taking input meanwhile. A stop of the whole
        // program ends every event loop at once; the run is told of it as well and ends at its
        // next step, which the join waits for.
        loop.exec();
    }
    showNews();
    fWaitTimer.stop();
    fRunLive = false;
    if (failure)
        std::rethrow_exception(failure);
}

void TfmMain::cmStartClick() {
    if (fRunning)
        return;
    engine::runStartButton(*this, fDm.conx);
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
    showStep(QString::fromStdU16String(engine::kOpeningWarningsCaption));
    // Once the Warnings window is up, the labels show the conversion again behind it.
    QTimer::singleShot(0, this, &TfmMain::restorePassCaptions);
    fm_warnings::ShowWarnings(QString::fromStdU16String(heading), std::move(text));
    restorePassCaptions();
}

void TfmMain::setRunning(bool running) {
    // At the end the labels keep the conversion's last captions, not the words of a step that
    // stopped.
    if (fRunning && !running)
        restorePassCaptions();
    fRunning = running;
    cmStart->setEnabled(!running);
}

void TfmMain::closeWindow() {
    close();
}

#include "dialogs/AdvDialogs.h"

#include "platform/AppHost.h"

#include "dialogs/NamedFont.h"
#include "dialogs/Placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <vector>

namespace AdvDialogs {

namespace {

// Layout lengths, in pixels (the dialog is laid out unscaled).
constexpr int kStartWidth = 220, kStartHeight = 120; // starting size and minimum client size
constexpr int kStripHeight = 45;                     // the button strip
constexpr int kIconLeft = 10, kIconGap = 15, kTextLeft = 10, kTextRight = 10;
constexpr int kShortText = 28;  // a text lower than this is centred on one line
constexpr int kCentreLine = 32; // = kShortText / 2 + kTallTop
constexpr int kTallTop = 18;
constexpr int kMinButton = 75, kCaptionPad = 8;
constexpr int kButtonTop = 10, kButtonRight = 10, kButtonGap = 7;
constexpr int kHeightAdd = 67; // 18 + 20 + 2 + 7 + 20 around the label and the buttons
constexpr int kCheckBoxHeight = 32, kCheckBoxGap = 8;
constexpr int kWrapExtra = 100, kWrapWidthExtra = 80; // added to half the screen width

const QColor kMessageColour(0, 91, 191);
const QColor kStripColour(245, 245, 245);

const char* const kAnchors = "vellicorAnchors"; // Qt::Edges a control keeps its distance to

struct UnitState {
    bool escCancels = false;
    bool allowAltF4 = false;
    std::unique_ptr<std::vector<QPointer<QPushButton>>> buttons;
    QPointer<QCheckBox> checkBox;
    std::function<void(TMessageForm&)> beforeShow;

    std::vector<QPointer<QPushButton>>& buttonList() {
        if (!buttons)
            buttons = std::make_unique<std::vector<QPointer<QPushButton>>>();
        return *buttons;
    }
};

UnitState& unit() {
    static UnitState state;
    return state;
}

// The one screen cursor of the application: a shape, or none for the default arrow.
void setScreenCursor(const Qt::CursorShape* shape) {
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (shape)
        QApplication::setOverrideCursor(QCursor(*shape));
}

// Restores the default screen cursor when the dialog is left by an exception.
struct HourglassGuard {
    bool active = true;
    ~HourglassGuard() {
        if (active)
            setScreenCursor(nullptr);
    }
};

void setAnchors(QWidget* w, Qt::Edges edges) {
    w->setProperty(kAnchors, QVariant::fromValue(int(edges)));
}

// Moves a panel and keeps its anchored controls at their distances to the anchored edges.
void setPanelGeometry(QWidget* panel, const QRect& r) {
    const QSize old = panel->geometry().size();
    panel->setGeometry(r);
    const int dw = r.width() - old.width();
    const int dh = r.height() - old.height();
    if (dw == 0 && dh == 0)
        return;
    for (QObject* o : panel->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        const QVariant v = w->property(kAnchors);
        if (!v.isValid())
            continue;
        const Qt::Edges e(v.toInt());
        QRect g = w->geometry();
        if (e & Qt::RightEdge) {
            if (e & Qt::LeftEdge)
                g.setWidth(g.width() + dw);
            else
                g.moveLeft(g.left() + dw);
        }
        if (e & Qt::BottomEdge) {
            if (e & Qt::TopEdge)
                g.setHeight(g.height() + dh);
            else
                g.moveTop(g.top() + dh);
        }
        w->setGeometry(g);
    }
}

QFrame* makePanel(QWidget* parent, const char* name, const QColor& colour) {
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setLineWidth(1);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colour);
    p->setPalette(pal);
    return p;
}

QIcon stockIcon(std::uint32_t dlgType) {
    QStyle* style = QApplication::style();
    switch (dlgType) {
    case IconError:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case IconQuestion:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case IconWarning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case IconInformation:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default:
        return {};
    }
}

// Line breaks as the label shows them: CR LF, CR and LF each start a new line.
QString displayText(const QString& msg) {
    QString s = msg;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Size of the text as a self-sizing label shows it: the widest line by all lines, or wrapped at
// wrapWidth when that is positive. An empty text measures as one blank.
QSize measureText(const QFontMetrics& fm, const QString& text, int wrapWidth) {
    const QString t = text.isEmpty() ? QStringLiteral(" ") : text;
    const int big = 1 << 20;
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (wrapWidth > 0)
        flags |= Qt::TextWordWrap;
    const QRect r = fm.boundingRect(QRect(0, 0, wrapWidth > 0 ? wrapWidth : big, big), flags, t);
    return {r.width(), r.height()};
}

// The primary screen's width; a generous stand-in when there is no screen at all.
int screenWidth() {
    if (QScreen* s = QGuiApplication::primaryScreen())
        return s->geometry().width();
    return 1024;
}

QString applicationTitle() {
    // The application object's title; Qt's display name would also be appended to every
    // window title on some desktops.
    const auto title = platform::appHost().title();
    if (!title.empty())
        return QString::fromStdU16String(title);
    return QGuiApplication::applicationDisplayName();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMessageForm

TMessageForm::TMessageForm(QWidget* parent) : QDialog(parent) {
    // The designed form: dialog frame without title-bar icons, button-face ground, 8-point
    // "MS Sans Serif", centred, 522 x 363.
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(QStringLiteral("MessageForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(dialogs::namedFont(QStringLiteral("MS Sans Serif"), 11));
    setSizeGripEnabled(false);

    pnBack = makePanel(this, "pnBack", palette().color(QPalette::Button));
    pnMain = makePanel(pnBack, "pnMain", palette().color(QPalette::Base));
    pnButtons = makePanel(pnBack, "pnButtons", kStripColour);

    image = new QLabel(pnMain);
    image->setObjectName(QStringLiteral("image"));
    image->setGeometry(12, 12, 32, 32);

    MsgLabel = new QLabel(pnMain);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setTextFormat(Qt::PlainText);
    MsgLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MsgLabel->setFont(dialogs::namedFont(QStringLiteral("Tahoma"), 13, true));
    QPalette lp = MsgLabel->palette();
    lp.setColor(QPalette::WindowText, kMessageColour);
    MsgLabel->setPalette(lp);
    MsgLabel->move(60, 12);

    setClientSize(522, 363);
    dialogs::centreOnPrimaryScreen(this);
    qApp->installEventFilter(this);
}

TMessageForm::~TMessageForm() {
    qApp->removeEventFilter(this);
}

void TMessageForm::FormKeyDown(QObject*, int& Key, Qt::KeyboardModifiers Shift) {
    if (unit().escCancels && Key == Qt::Key_Escape)
        done(mrCancel);
    const auto shift = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (!unit().allowAltF4 && Key == Qt::Key_F4 && shift == Qt::AltModifier)
        Key = 0;
}

void TMessageForm::FormClose(QObject*, TCloseAction&) {}

void TMessageForm::setClientSize(int width, int height) {
    setFixedSize(width, height);
    realign();
}

void TMessageForm::realign() {
    // pnBack fills the client area; inside its one-pixel bevel the strip sits at the bottom and
    // the message area takes the rest.
    const int w = width(), h = height();
    setPanelGeometry(pnBack, QRect(0, 0, w, h));
    const int inner = std::max(0, w - 2);
    setPanelGeometry(pnButtons, QRect(1, h - 1 - kStripHeight, inner, kStripHeight));
    setPanelGeometry(pnMain, QRect(1, 1, inner, std::max(0, h - 2 - kStripHeight)));
}

void TMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    dialogs::centreOnPrimaryScreen(this); // the frame is known now
}

void TMessageForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    realign();
}

bool TMessageForm::eventFilter(QObject* watched, QEvent* event) {
    // Key preview: the form sees a key press before the control that has the focus.
    if (event->type() == QEvent::KeyPress && KeyPreview && OnKeyDown && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == this || isAncestorOf(w)) {
            auto* ke = static_cast<QKeyEvent*>(event);
            int key = ke->key();
            const bool wasVisible = isVisible();
            OnKeyDown(this, key, ke->modifiers());
            if (key == 0 || (wasVisible && !isVisible()))
                return true; // swallowed, or it ended the dialog
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
    // Escape closes the dialog only through the key handler's flag.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    // Alt+F4 that nobody swallowed closes the window, as the window system does with it.
    const auto mods = event->modifiers();
    if (event->key() == Qt::Key_F4 && (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) {
        close();
        return;
    }
    // No button is the default: Enter presses the focused button, as Space does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(mods & (Qt::AltModifier | Qt::ControlModifier))) {
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && isAncestorOf(b)) {
            b->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TMessageForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TMessageForm::reject() {
    done(mrCancel);
}

// ---------------------------------------------------------------------------------------------
// Building and showing a message

int CreateAdvMsgDialog(QString Msg, QStringList Buttons, std::uint32_t DlgType,
                       const QString& Caption, int BtnHeight, bool ShowSysMenu, bool EscCancels,
                       bool AllowAltF4, const QString& CbCaption, const QString& CbRegSection,
                       const QString& CbRegKey, std::int32_t CbRegValue) {
    UnitState& u = unit();

    QCoreApplication::processEvents();
    const Qt::CursorShape hourglass = Qt::WaitCursor;
    setScreenCursor(&hourglass);
    HourglassGuard hourglassGuard;
    QApplication::beep();
    const int wrapLimit = screenWidth() / 2 + kWrapExtra;

    // One trailing line break (CR LF) is dropped; a lone CR counts as one too.
    const auto n = Msg.size();
    if ((n >= 2 && Msg.at(n - 2) == QLatin1Char('\r')) ||
        (n == 1 && Msg.at(0) == QLatin1Char('\r')))
        Msg.chop(std::min<qsizetype>(2, n));

    u.escCancels = EscCancels;
    u.allowAltF4 = AllowAltF4;

    auto form = std::make_unique<TMessageForm>();
    form->setWindowTitle(Caption);
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
    if (ShowSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    form->setWindowFlags(flags);
    form->KeyPreview = true;
    TMessageForm* f = form.get();
    form->OnKeyDown = [f](QObject* s, int& k, Qt::KeyboardModifiers m) { f->FormKeyDown(s, k, m); };
    form->OnClose = [f](QObject* s, TCloseAction& a) { f->FormClose(s, a); };
    form->setClientSize(kStartWidth, kStartHeight);

    // The message sizes itself: the widest line by all its lines; an "&" is shown as it is.
    QLabel* label = form->MsgLabel;
    label->setText(displayText(Msg));
    label->setWordWrap(true);
    const QFontMetrics labelMetrics(label->font());
    label->resize(measureText(labelMetrics, label->text(), 0));
    label->setVisible(true);

    QLabel* image = form->image;
    if (DlgType != 0) {
        image->move(kIconLeft, image->y());
        const QIcon icon = stockIcon(DlgType);
        QPixmap pm;
        if (!icon.isNull()) {
            pm = icon.pixmap(QSize(32, 32));
            if (pm.size() != QSize(32, 32))
                pm = pm.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        image->setPixmap(pm);
        image->resize(pm.isNull() ? QSize(0, 0) : pm.size()); // sized to its picture
    }

    // A message wider than the wrap limit is wrapped a little inside it.
    if (label->width() > wrapLimit) {
        const int wrapWidth = wrapLimit - (kWrapExtra - kWrapWidthExtra);
        label->resize(wrapWidth, measureText(labelMetrics, label->text(), wrapWidth).height());
    }

    // Vertical placement: a short text and its icon are centred on one line; a taller text and
    // its icon start at the same top.
    const int h = label->height();
    if (h < kShortText) {
        label->move(label->x(), kShortText / 2 - h / 2 + kTallTop);
        if (DlgType != 0) {
            if (labelMetrics.height() * 2 > h)
                image->move(image->x(), kShortText / 2 - image->height() / 2 + kTallTop);
            else
                image->move(image->x(), label->y());
        }
    } else {
        label->move(label->x(), kTallTop);
        if (DlgType != 0)
            image->move(image->x(), label->y());
    }
    label->move(DlgType != 0 ? image->width() + kIconLeft + kIconGap : kTextLeft, label->y());

    // Every button is as wide as the widest caption needs ("&" measured as a character).
    const QFontMetrics formMetrics(form->font());
    int buttonWidth = kMinButton;
    for (const QString& c : Buttons)
        buttonWidth = std::max(buttonWidth, formMetrics.horizontalAdvance(c) + kCaptionPad);

    // Buttons from the right: the last caption first, anchored to the strip's right edge.
    auto& list = u.buttonList();
    list.clear();
    const int last = int(Buttons.size()) - 1;
    std::vector<QPushButton*> byCaption(Buttons.size(), nullptr);
    for (int i = 0; i <= last; ++i) {
        const int index = last - i;
        auto* b = new QPushButton(Buttons.at(index), form->pnButtons);
        b->setObjectName(QStringLiteral("Button%1").arg(index));
        // Set, not inherited: an application style sheet stops font propagation.
        b->setFont(form->font());
        b->setAutoDefault(false);
        b->setGeometry(form->pnButtons->width() - kButtonRight - buttonWidth -
                           (buttonWidth + kButtonGap) * i,
                       kButtonTop, buttonWidth, BtnHeight);
        setAnchors(b, Qt::RightEdge | Qt::BottomEdge);
        b->setCursor(Qt::PointingHandCursor);
        const int result = mrFirstButton + index;
        QObject::connect(b, &QPushButton::clicked, f, [f, result] { f->done(result); });
        b->setVisible(true);
        list.push_back(b);
        byCaption[index] = b;
    }

    QCheckBox* cb = nullptr;
    if (!CbCaption.isEmpty()) {
        form->pbCbRegSection = CbRegSection;
        form->pbCbRegKey = CbRegKey;
        form->pbCbRegValue = CbRegValue;
        cb = new QCheckBox(CbCaption, form->pnMain);
        cb->setObjectName(QStringLiteral("CheckBox"));
        cb->setFont(form->font());
        const int cbHeight = cb->sizeHint().height();
        cb->setGeometry(label->x(), form->pnMain->height() - cbHeight - kCheckBoxGap,
                        form->width() - label->x(), cbHeight);
        setAnchors(cb, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
        cb->setVisible(true);
        cb->lower();
    }
    u.checkBox = cb;

    // Tab order left to right; the message area (and so the check box) comes first.
    QWidget* previous = cb;
    for (QPushButton* b : byCaption) {
        if (previous)
            QWidget::setTabOrder(previous, b);
        previous = b;
    }
    if (QWidget* first =
            cb ? static_cast<QWidget*>(cb) : (byCaption.empty() ? nullptr : byCaption[0]))
        first->setFocus();

    const int contentWidth =
        DlgType != 0 ? image->width() + kIconLeft + kIconGap + label->width() + kTextRight
                     : label->width() + kTextLeft + kTextRight;
    const int rowWidth =
        int(Buttons.size()) * (buttonWidth + kButtonGap) + kButtonRight - kButtonGap + kButtonRight;
    const int clientWidth = std::max({kStartWidth, contentWidth, rowWidth});
    int clientHeight = std::max(kStartHeight, h + BtnHeight + kHeightAdd);
    if (cb)
        clientHeight += kCheckBoxHeight;
    form->setClientSize(clientWidth, clientHeight);
    dialogs::centreOnPrimaryScreen(form.get());

    if (u.beforeShow)
        u.beforeShow(*form);

    setScreenCursor(nullptr);
    hourglassGuard.active = false;
    const int result = form->exec();

    form.reset();
    QCoreApplication::processEvents();
    return result;
}

int DlgInfo(const QString& Msg, const QString& Caption) {
    const QString title = Caption.isEmpty() ? applicationTitle() : Caption;
    CreateAdvMsgDialog(Msg, {QStringLiteral("&Ok")}, IconInformation, title, 25, false, false,
                       false, QString(), QString(), QString(), 0);
    return mrOk;
}

int DlgError(const QString& Msg, const QString& Caption) {
    const QString title = Caption.isEmpty() ? applicationTitle() : Caption;
    const int r = CreateAdvMsgDialog(Msg, {QStringLiteral("&Ok")}, IconError, title, 25, false,
                                     false, false, QString(), QString(), QString(), 0);
    return r == mrFirstButton ? mrOk : r;
}

// ---------------------------------------------------------------------------------------------
// Unit state

void initialization() {
    UnitState& u = unit();
    u.checkBox = nullptr;
    u.buttons = std::make_unique<std::vector<QPointer<QPushButton>>>();
}

void finalization() {
    UnitState& u = unit();
    u.buttons.reset();
    u.checkBox = nullptr;
}

bool EscCancelsFlag() {
    return unit().escCancels;
}

bool AllowAltF4Flag() {
    return unit().allowAltF4;
}

QList<QPushButton*> ButtonList() {
    QList<QPushButton*> out;
    if (unit().buttons)
        for (const auto& b : *unit().buttons)
            out << b.data();
    return out;
}

QCheckBox* CheckBox() {
    return unit().checkBox.data();
}

void SetBeforeShowHook(std::function<void(TMessageForm&)> hook) {
    unit().beforeShow = std::move(hook);
}

} // namespace AdvDialogs

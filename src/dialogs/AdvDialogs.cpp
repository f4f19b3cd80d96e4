#include "dialogs/AdvDialogs.h"

#include "platform/AppHost.h"

#include "dialogs/ButtonKeys.h"
#include "dialogs/LineBreaks.h"
#include "dialogs/MessageLayout.h"
#include "dialogs/NamedFont.h"
#include "dialogs/Placement.h"
#include "dialogs/WindowFrame.h"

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

// Designed lengths that scale with the screen's pixel density (the layout's own lengths do not).
constexpr int kDesignedStrip = 45;
constexpr int kDesignedIcon = 32;
constexpr int kFormFontPx = 11, kMessageFontPx = 13;
const QSize kDesignedClient(522, 363);
const QSize kStartClient(220, 120);

const QColor kMessageColour(0, 91, 191);
const QColor kStripColour(245, 245, 245);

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

TMessageForm::TMessageForm(QWidget* parent)
    : QDialog(parent), fScale(dialogs::densityScale()),
      fStripHeight(dialogs::scaledLength(kDesignedStrip, fScale)) {
    // The designed form: dialog frame without title-bar icons, button-face ground, 8-point
    // "MS Sans Serif", centred, 522 x 363; loaded at the screen's pixel density.
    setObjectName(QStringLiteral("MessageForm"));
    setWindowTitle(QStringLiteral("MessageForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(dialogs::namedFont(QStringLiteral("MS Sans Serif"),
                               dialogs::scaledLength(kFormFontPx, fScale)));
    setSizeGripEnabled(false);

    pnBack = makePanel(this, "pnBack", palette().color(QPalette::Button));
    pnMain = makePanel(pnBack, "pnMain", palette().color(QPalette::Base));
    pnButtons = makePanel(pnBack, "pnButtons", kStripColour);

    image = new QLabel(pnMain);
    image->setObjectName(QStringLiteral("image"));
    image->setGeometry(dialogs::scaledRect(QRect(12, 12, kDesignedIcon, kDesignedIcon), fScale));

    MsgLabel = new QLabel(pnMain);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setTextFormat(Qt::PlainText);
    MsgLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MsgLabel->setFont(dialogs::namedFont(QStringLiteral("Tahoma"),
                                         dialogs::scaledLength(kMessageFontPx, fScale), true));
    QPalette lp = MsgLabel->palette();
    lp.setColor(QPalette::WindowText, kMessageColour);
    MsgLabel->setPalette(lp);
    MsgLabel->move(dialogs::scaledLength(60, fScale), dialogs::scaledLength(12, fScale));

    setClientSize(dialogs::scaledSize(kDesignedClient, fScale));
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

void TMessageForm::setClientSize(QSize size) {
    setFixedSize(size + dialogs::frameGrowth(this));
    realign();
}

void TMessageForm::realign() {
    // pnBack fills the client area; inside its one-pixel bevel the strip sits at the bottom and
    // the message area takes the rest.
    const QSize client = size() - dialogs::frameGrowth(this);
    const int w = client.width(), h = client.height();
    const int inner = std::max(0, w - 2);
    pnBack->setGeometry(QRect(dialogs::clientOrigin(this), client));
    pnButtons->setGeometry(1, h - 1 - fStripHeight, inner, fStripHeight);
    pnMain->setGeometry(1, 1, inner, std::max(0, h - 2 - fStripHeight));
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
    if (dialogs::pressFocusedButtonOnEnter(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void TMessageForm::closeEvent(QCloseEvent* event) {
    // A close request ends the dialog as a cancel: the title bar's close box, Alt+F4 where it is
    // allowed, a close by the program. The window manager's request (its own Alt+F4 key, which the
    // window never sees, or its menu) cannot be told from Alt+F4: without a close box it is
    // discarded as the key is when Alt+F4 is not allowed, and the button stays the way out.
    if (event->spontaneous() && !CloseBox && !unit().allowAltF4) {
        event->ignore();
        return;
    }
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

namespace {

// One trailing line break (CR LF) is dropped; a lone CR counts as one too.
void dropTrailingBreak(QString& msg) {
    const auto n = msg.size();
    if ((n >= 2 && msg.at(n - 2) == QLatin1Char('\r')) ||
        (n == 1 && msg.at(0) == QLatin1Char('\r')))
        msg.chop(std::min<qsizetype>(2, n));
}

// The stock icon at the system's large icon size for this density; null for no or an unknown
// kind.
QPixmap iconPixmap(std::uint32_t dlgType, int size) {
    const QIcon icon = stockIcon(dlgType);
    if (icon.isNull())
        return {};
    QPixmap pm = icon.pixmap(QSize(size, size));
    if (pm.size() != QSize(size, size))
        pm = pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pm;
}

QPushButton* makeButton(TMessageForm& form, const QString& caption, int index) {
    auto* b = new QPushButton(caption, form.pnButtons);
    b->setObjectName(QStringLiteral("Button%1").arg(index));
    // Set, not inherited: an application style sheet stops font propagation.
    b->setFont(form.font());
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    const int result = mrFirstButton + index;
    QObject::connect(b, &QPushButton::clicked, &form, [f = &form, result] { f->done(result); });
    return b;
}

QCheckBox* makeCheckBox(TMessageForm& form, const QString& caption) {
    auto* cb = new QCheckBox(caption, form.pnMain);
    cb->setObjectName(QStringLiteral("CheckBox"));
    cb->setFont(form.font());
    return cb;
}

// Tab order left to right; the message area (and so the check box) comes first and has the focus.
void setTabOrder(QCheckBox* cb, const std::vector<QPushButton*>& byCaption) {
    QWidget* previous = cb;
    for (QPushButton* b : byCaption) {
        if (previous)
            QWidget::setTabOrder(previous, b);
        previous = b;
    }
    if (QWidget* first =
            cb ? static_cast<QWidget*>(cb) : (byCaption.empty() ? nullptr : byCaption[0]))
        first->setFocus();
}

// The layout of a form's parts, measured in the window's fonts; "&" in a caption counts as a
// character.
dialogs::MessageLayout layOutParts(TMessageForm& form, bool iconShown, QSize icon,
                                   const QStringList& captions, int buttonHeight, QCheckBox* cb) {
    const QLabel* label = form.MsgLabel;
    const QFontMetrics labelMetrics(label->font());
    dialogs::MessageLayoutInput in;
    in.text = measureText(labelMetrics, label->text(), 0);
    in.wrappedHeight = [&](int width) {
        return measureText(labelMetrics, label->text(), width).height();
    };
    in.lineHeight = labelMetrics.height();
    in.iconShown = iconShown;
    in.icon = icon;
    const QFontMetrics formMetrics(form.font());
    for (const QString& c : captions)
        in.captionWidths.push_back(formMetrics.horizontalAdvance(c));
    in.buttonHeight = buttonHeight;
    in.screenWidth = screenWidth();
    in.checkBoxHeight = cb ? cb->sizeHint().height() : 0;
    in.stripHeight = form.stripHeight();
    return dialogs::layoutMessage(in);
}

// The buttons at their laid-out places, by caption index. The last caption is created first;
// the unit's list keeps creation order.
std::vector<QPushButton*> createButtons(TMessageForm& form, const QStringList& captions,
                                        const dialogs::MessageLayout& layout) {
    auto& list = unit().buttonList();
    list.clear();
    std::vector<QPushButton*> byCaption(captions.size(), nullptr);
    for (int index = int(captions.size()) - 1; index >= 0; --index) {
        QPushButton* b = makeButton(form, captions.at(index), index);
        b->setGeometry(layout.buttons[std::size_t(index)]);
        b->setVisible(true);
        list.push_back(b);
        byCaption[std::size_t(index)] = b;
    }
    return byCaption;
}

} // namespace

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

    dropTrailingBreak(Msg);
    u.escCancels = EscCancels;
    u.allowAltF4 = AllowAltF4;

    auto form = std::make_unique<TMessageForm>();
    TMessageForm* f = form.get();
    form->setWindowTitle(Caption);
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
    if (ShowSysMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    form->setWindowFlags(flags);
    form->CloseBox = ShowSysMenu;
    form->KeyPreview = true;
    form->OnKeyDown = [f](QObject* s, int& k, Qt::KeyboardModifiers m) { f->FormKeyDown(s, k, m); };
    form->OnClose = [f](QObject* s, TCloseAction& a) { f->FormClose(s, a); };
    form->setClientSize(kStartClient);

    // The message: an "&" is shown as it is; it wraps only where the layout says so.
    QLabel* label = form->MsgLabel;
    label->setText(dialogs::withLineFeeds(Msg));
    label->setWordWrap(true);

    const QPixmap icon =
        DlgType != 0 ? iconPixmap(DlgType, dialogs::scaledLength(kDesignedIcon, form->scale()))
                     : QPixmap();
    QCheckBox* cb = CbCaption.isEmpty() ? nullptr : makeCheckBox(*form, CbCaption);

    const bool iconShown = DlgType != 0;
    const dialogs::MessageLayout layout =
        layOutParts(*form, iconShown, icon.size(), Buttons, BtnHeight, cb);

    form->setClientSize(layout.client);
    label->setGeometry(layout.label);
    label->setVisible(true);
    if (iconShown) {
        form->image->setPixmap(icon);
        form->image->setGeometry(layout.image);
    }

    const std::vector<QPushButton*> byCaption = createButtons(*form, Buttons, layout);

    if (cb) {
        form->pbCbRegSection = CbRegSection;
        form->pbCbRegKey = CbRegKey;
        form->pbCbRegValue = CbRegValue;
        cb->setGeometry(layout.checkBox);
        cb->setVisible(true);
        cb->lower();
    }
    u.checkBox = cb;
    setTabOrder(cb, byCaption);
    dialogs::applyOwnFrame(form.get());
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

#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace AdvDialogs {

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
// The button of caption i closes the dialog with this result plus i.
constexpr int mrFirstButton = 100;

// Icon (and beep) kinds, the values of the Windows message-box icon flags.
constexpr std::uint32_t IconNone = 0x00;
constexpr std::uint32_t IconError = 0x10;
constexpr std::uint32_t IconQuestion = 0x20;
constexpr std::uint32_t IconWarning = 0x30;
constexpr std::uint32_t IconInformation = 0x40;

// What happens to a window asked to close.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The message window: a bold message beside an optional stock icon, above a strip of buttons.
// Built anew by every CreateAdvMsgDialog call and freed before the call returns.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    using KeyDownHandler = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers)>;
    using CloseHandler = std::function<void(QObject* sender, TCloseAction& action)>;

    explicit TMessageForm(QWidget* parent = nullptr);
    ~TMessageForm() override;

    QFrame* pnBack = nullptr;    // fills the client area
    QFrame* pnMain = nullptr;    // the message area: everything above the button strip
    QFrame* pnButtons = nullptr; // the button strip at the bottom
    QLabel* image = nullptr;     // the stock icon
    QLabel* MsgLabel = nullptr;  // the message
    // Handed in together with a check box and only kept on the form.
    QString pbCbRegSection;
    QString pbCbRegKey;
    std::int32_t pbCbRegValue = 0;

    // Key handler (seen before the focused control when KeyPreview is on). key is a Qt::Key
    // value; setting it to 0 swallows the key press.
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    // Close handler: leaves the window's default close action alone.
    void FormClose(QObject* Sender, TCloseAction& Action);

    // Event wiring; the designed form assigns none of them.
    bool KeyPreview = false;
    KeyDownHandler OnKeyDown;
    CloseHandler OnClose;
    // The title bar has the system menu's close box (ShowSysMenu); kept apart from the window
    // flags, which an own frame replaces.
    bool CloseBox = false;

    // Sets the client size and lays the panels out again (the strip at the bottom).
    void setClientSize(QSize size);
    // The screen's pixel density over the designed 96 pixels per inch, fixed when the form is
    // made; the designed fonts, icon and strip height scale with it, the layout lengths do not.
    double scale() const { return fScale; }
    int stripHeight() const { return fStripHeight; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A request to close ends the dialog as a cancel; the window system's without a close box
    // only where Alt+F4 is allowed.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

public slots:
    // Every close request that is not a button's ends the dialog as a cancel.
    void reject() override;

private:
    void realign();

    double fScale;
    int fStripHeight;
};

// Builds the message window, shows it modally and returns the modal result: 100 + the index of
// the pressed button, or mrCancel when the window was closed another way.
int CreateAdvMsgDialog(QString Msg, QStringList Buttons, std::uint32_t DlgType,
                       const QString& Caption, int BtnHeight, bool ShowSysMenu, bool EscCancels,
                       bool AllowAltF4, const QString& CbCaption, const QString& CbRegSection,
                       const QString& CbRegKey, std::int32_t CbRegValue);

// A message with the information icon and one "&Ok" button. Returns 1 however it was closed.
// An empty Caption means the application's title.
int DlgInfo(const QString& Msg, const QString& Caption = QString());
// A message with the error icon and one "&Ok" button. Returns 1 for the button, otherwise the
// dialog's result. An empty Caption means the application's title.
int DlgError(const QString& Msg, const QString& Caption = QString());

// Unit start-up and shut-down: no check box and an empty button list / the list released.
void initialization();
void finalization();

// Unit-level state left by the latest CreateAdvMsgDialog call.
bool EscCancelsFlag();
bool AllowAltF4Flag();
// The latest call's buttons in creation order (entries are null once their form is freed).
QList<QPushButton*> ButtonList();
// The latest call's check box (null when it had none or its form is freed).
QCheckBox* CheckBox();

// Called with every message form after it is built and right before it is shown modally; lets
// tools and tests see or refuse (by throwing) a form. An empty function removes the hook.
void SetBeforeShowHook(std::function<void(TMessageForm&)> hook);

} // namespace AdvDialogs

#include "dialogs/fm_warnings.h"

#include "dialogs/ButtonKeys.h"
#include "dialogs/LineBreaks.h"
#include "dialogs/NamedFont.h"
#include "dialogs/Placement.h"
#include "dialogs/ReportView.h"
#include "dialogs/WindowFrame.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace fm_warnings {

namespace {

const QString kWindowFont = QStringLiteral("Arial Rounded MT Bold");

} // namespace

TfmWarnings::TfmWarnings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmWarnings"));
    setWindowTitle(QStringLiteral("Warnings"));
    // Fixed dialog frame with the system menu, close box and help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    setFont(dialogs::namedFont(kWindowFont, 16));
    setFixedSize(713, 384);
    setSizeGripEnabled(false);

    Memo1 = new dialogs::ReportView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(80, 64, 605, 247);
    Memo1->setFont(dialogs::namedFont(QStringLiteral("Consolas"), 13, false, true));

    LMDButton1 = new QPushButton(QStringLiteral("Close"), this);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    // Set, not inherited: an application style sheet stops font propagation.
    LMDButton1->setFont(font());
    LMDButton1->setGeometry(580, 326, 105, 41);
    LMDButton1->setToolTip(QString());
    LMDButton1->setAutoDefault(false);
    connect(LMDButton1, &QPushButton::clicked, this, [this] { LMDButton1Click(LMDButton1); });

    lb1 = new QLabel(QStringLiteral("lb1"), this);
    lb1->setObjectName(QStringLiteral("lb1"));
    lb1->setGeometry(80, 16, 505, 42);
    lb1->setTextFormat(Qt::PlainText);
    lb1->setWordWrap(false);
    lb1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lb1->setFont(dialogs::namedFont(kWindowFont, 15));

    setTabOrder(Memo1, LMDButton1);

    dialogs::applyOwnFrame(this);
    dialogs::centreOnPrimaryScreen(this);
}

void TfmWarnings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    dialogs::centreOnPrimaryScreen(this); // the frame is known now
    Memo1->setFocus(Qt::OtherFocusReason);
}

void TfmWarnings::keyPressEvent(QKeyEvent* event) {
    // Only "Close" and the title bar's close box end the window; Escape does not.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    // Alt+F4 closes it as the window manager would; without one (the window's own frame) nobody
    // else does.
    const auto mods = event->modifiers();
    if (event->key() == Qt::Key_F4 && (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) {
        event->accept();
        close();
        return;
    }
    if (dialogs::pressFocusedButtonOnEnter(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void TfmWarnings::LMDButton1Click(QObject*) {
    close();
}

namespace {

void showFilled(QString heading, const std::function<void(dialogs::ReportView&)>& fill) {
    auto form = std::make_unique<TfmWarnings>();
    dialogs::toLineFeeds(heading);
    form->lb1->setText(heading);
    fill(*form->Memo1);
    form->exec();
}

} // namespace

void ShowWarnings(QString Heading, const QString& Text) {
    showFilled(std::move(Heading), [&](dialogs::ReportView& memo) { memo.setPlainText(Text); });
}

void ShowWarnings(QString Heading, platform::TextLines Text) {
    // Taken over, not copied: a report can have a million lines.
    showFilled(std::move(Heading),
               [&](dialogs::ReportView& memo) { memo.setLines(std::move(Text)); });
}

} // namespace fm_warnings

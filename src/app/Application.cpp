/*
 * Hosts the Qt application object and turns exceptions that escape event handling into a message
 * box. The constructor registers the object in gApplication, which applicationTitle() reads, and
 * as the platform's AppHost; the destructor withdraws both. Failures caught in notify() and
 * failures passed in by other code share showDefaultErrorReport().
 */
#include "app/Application.h"

#include "dialogs/WindowFrame.h"
#include "frontend/ProgramLife.h"
#include "suite/Exceptions.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>

#include <optional>
#include <string>

namespace app {

namespace {

TApplication* gApplication = nullptr;

void showErrorBox(const char* text) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), QString::fromUtf8(text),
                    QMessageBox::Ok);
    dialogs::applyOwnFrame(&box);
    box.exec();
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    gApplication = this;
    platform::installAppHost(this);
}

TApplication::~TApplication() {
    platform::installAppHost(nullptr);
    gApplication = nullptr;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // Qt does not support exceptions travelling through its event loop, so each one ends here;
    // false reports the event as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showDefaultErrorReport(std::current_exception());
        return false;
    }
}

void TApplication::setTitle(const QString& title) {
    fTitle = title;
}

std::u16string TApplication::exeName() const {
    return QCoreApplication::applicationFilePath().toStdU16String();
}

std::u16string TApplication::title() const {
    return fTitle.toStdU16String();
}

void TApplication::setIcon(const std::u16string& path) {
    // An icon file that cannot be read as an icon is a start-up failure, not a silent default.
    const QString file = QString::fromStdU16String(path);
    // QIcon reports no error for an unreadable file, so the image is decoded once beforehand and
    // the reader supplies the reason.
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull())
        throw suite::Error("Cannot load the icon " + file.toStdString() + ": " +
                           reader.errorString().toStdString());
    QApplication::setWindowIcon(QIcon(file));
}

void TApplication::processMessages() {
    QCoreApplication::processEvents();
}

QString applicationTitle() {
    return gApplication ? gApplication->titleText() : QString();
}

void showDefaultErrorReport(std::exception_ptr failure) {
    // Without a message there is nothing to show, and no box opens.
    if (const std::optional<std::string> message = frontend::failureMessage(failure))
        showErrorBox(message->c_str());
}

} // namespace app

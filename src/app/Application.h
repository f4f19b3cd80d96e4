#pragma once

#include "platform/AppHost.h"

#include <QApplication>
#include <QString>
#include <exception>

namespace app {

// The application object: it keeps the title and reports failures that escape an event handler
// in a message box, after which the program goes on.
class TApplication : public QApplication, public platform::AppHost {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    void setTitle(const QString& title);
    QString titleText() const { return fTitle; }

    // platform::AppHost
    std::u16string exeName() const override;
    std::u16string title() const override;
    void setIcon(const std::u16string& path) override;
    void processMessages() override;

private:
    QString fTitle;
};

// The default error report: a message box with the failure's text, the application title as
// its caption, the error icon and one OK button. The silent abort and a stop show nothing.
void showDefaultErrorReport(std::exception_ptr failure);

// The application title, for windows that are given none.
QString applicationTitle();

} // namespace app

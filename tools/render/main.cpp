// Renders the program's windows, drawn in the "Golden Graphite" style, to PNG files: one file per
// scene. A scene is one function; a new window is added with one more function and table row.
#include "Samples.h"

#include "app/Application.h"
#include "app/fm_main.h"
#include "data/dm_main.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/NamedFont.h"
#include "dialogs/ReportView.h"
#include "dialogs/StyleManager.h"
#include "dialogs/fm_warnings.h"
#include "engine/DuplicateReport.h"
#include "frontend/StartButton.h"
#include "platform/ProgramLocale.h"
#include "platform/Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

QString g_folder;
bool g_ok = true;

// What a window looks like: on a real display, the screen round the window as the window system
// shows it (a window manager's frame included); elsewhere the window's own drawing.
QPixmap picture(QWidget& w) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return w.grab();
    // Give the window manager time to place and frame the window and the window to paint.
    for (int i = 0; i < 300 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    for (int i = 0; i < 40; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    constexpr int kMargin = 12;
    const QRect area = w.frameGeometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                        area.height());
}

// Saves what a window shows as <folder>/<file>.
void saveWindow(QWidget& w, const QString& file) {
    w.ensurePolished();
    QApplication::processEvents();
    const QString path = QDir(g_folder).filePath(file);
    if (picture(w).save(path)) {
        std::printf("%s\n", qPrintable(path));
    } else {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        g_ok = false;
    }
}

// Runs show(), which opens a modal window and blocks; once the window is up it is prepared (when
// asked), saved and closed, so that show() returns.
void renderModal(const QString& file, const std::function<void()>& show,
                 const std::function<void(QWidget&)>& prepare = {}) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, file, prepare] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        poll->stop();
        if (prepare)
            prepare(*w);
        saveWindow(*w, file);
        w->close();
    });
    poll->start();
    show();
    delete poll;
}

// ---- scenes --------------------------------------------------------------------------------

void infoDialog(const QString& file) {
    renderModal(file,
                [] { AdvDialogs::DlgInfo(QString::fromStdU16String(frontend::kFinishedMessage)); });
}

void errorDialog(const QString& file) {
    renderModal(file, [] {
        AdvDialogs::DlgError(QString::fromStdU16String(frontend::kProcessingFailure + u"\r\n" +
                                                       render::kSampleFailure));
    });
}

// A question with three buttons, the system menu and a check box (which has the focus).
void questionDialog(const QString& file) {
    renderModal(file, [] {
        AdvDialogs::CreateAdvMsgDialog(
            QStringLiteral("Keep the old screen layout as a copy before converting?"),
            {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Keep a copy &later")},
            AdvDialogs::IconQuestion, QStringLiteral("Vellicor"), 25, true, true, false,
            QStringLiteral("Do not ask again"), QStringLiteral("Dialogs"),
            QStringLiteral("KeepCopy"), 0);
    });
}

// The sample report, the function to show it with, and the scenes that use it.
void showSampleReport() {
    // A duplicate-description report exactly as the conversion formats it.
    const QString text =
        QString::fromStdU16String(engine::formatReport(render::sampleReportRows()));
    const QString heading = QString::fromStdU16String(engine::kDuplicateReportCaption);
    fm_warnings::ShowWarnings(heading, text);
}

void warningsWindow(const QString& file) {
    renderModal(file, showSampleReport);
}

// Rows selected down to the end of a long row, which scrolls the text to the left.
void warningsSelected(const QString& file) {
    renderModal(file, showSampleReport, [](QWidget& w) {
        dialogs::ReportView* view = qobject_cast<fm_warnings::TfmWarnings*>(&w)->Memo1;
        view->setCaret({4, 3});
        view->setCaret({5, view->text().lineLength(5)}, true);
    });
}

// The main window as the operator first sees it, or during a run: the box ticked, Start held,
// both progress captions shown.
void mainWindow(const QString& file, bool running) {
    dm_main::Tdm dm;
    dm._remDataFile = render::kSampleDatabase;
    TfmMain w(dm);
    w.show();
    if (running) {
        w.cbBackup->setChecked(true);
        w.cmStart->setEnabled(false);
        w.groupProgress(3, 12, render::kSampleGroup);
        w.productProgress(17, 40, render::kSampleProduct);
    }
    saveWindow(w, file);
}

// The error box of the style manager for a style it does not know.
void styleNotFound(const QString& file) {
    renderModal(file, [] { dialogs::TStyleManager::TrySetStyle(QStringLiteral("Copper Night")); });
}

// The style's controls in their states, on the window ground.
void styleSample(const QString& file) {
    QWidget w;
    w.setObjectName(QStringLiteral("fmMain"));
    w.setAttribute(Qt::WA_StyledBackground);
    w.setStyleSheet(QStringLiteral("QWidget#fmMain { background-color: #2b2d31; }"));
    w.setFixedSize(526, 330);
    const QFont windowFont = dialogs::namedFont(QStringLiteral("Arial Rounded MT Bold"), 16);
    const QFont smallFont = dialogs::namedFont(QStringLiteral("Arial Rounded MT Bold"), 13);
    w.setFont(windowFont);

    // Fonts are set on every control: an application style sheet stops font propagation.
    auto* title = new QLabel(QStringLiteral("Database :\nlocalhost:/var/lib/orvo/SHOP.FDB"), &w);
    title->setFont(windowFont);
    title->setGeometry(47, 24, 433, 42);
    auto* on = new QCheckBox(QStringLiteral("Yes, I've done a backup"), &w);
    on->setFont(smallFont);
    on->move(96, 86);
    on->adjustSize();
    on->setChecked(true);
    auto* off = new QCheckBox(QStringLiteral("Focused"), &w);
    off->setFont(smallFont);
    off->move(300, 86);
    off->adjustSize();
    auto* offHover = new QCheckBox(QStringLiteral("Hover"), &w);
    offHover->setFont(smallFont);
    offHover->move(420, 86);
    offHover->adjustSize();
    offHover->setAttribute(Qt::WA_UnderMouse);

    const char* states[] = {"Start", "Hover", "Pressed"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(&w);
        b->setFont(windowFont);
        b->setText(QString::fromLatin1(states[i]));
        b->setGeometry(20 + i * 168, 120, 150, 80);
        if (i == 1)
            b->setAttribute(Qt::WA_UnderMouse);
        if (i == 2)
            b->setDown(true);
    }
    const char* pushStates[] = {"&Ok", "Hover", "Pressed", "Disabled"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(pushStates[i]), &w);
        b->setFont(dialogs::namedFont(QStringLiteral("MS Sans Serif"), 11));
        b->setGeometry(20 + i * 90, 220, 80, 25);
        b->setFocusPolicy(Qt::NoFocus);
        if (i == 1)
            b->setAttribute(Qt::WA_UnderMouse);
        if (i == 2)
            b->setDown(true);
        if (i == 3)
            b->setEnabled(false);
    }
    for (int i = 0; i < 2; ++i) {
        auto* s = new QLabel(i == 0 ? QStringLiteral("Group 3 of 12: Beverages")
                                    : QStringLiteral("Product 17 of 40"),
                             &w);
        s->setObjectName(QStringLiteral("lbStatus%1").arg(i + 1));
        s->setFont(smallFont);
        s->move(56, 272 + 23 * i);
        s->adjustSize();
    }
    w.show();
    QApplication::setActiveWindow(&w);
    off->setFocus(); // the focus mark on an unticked box
    saveWindow(w, file);
}

struct Scene {
    const char* name;
    void (*render)(const QString& file);
};

const std::vector<Scene> kScenes = {
    {"main-window", [](const QString& file) { mainWindow(file, false); }},
    {"main-window-running", [](const QString& file) { mainWindow(file, true); }},
    {"info-dialog", infoDialog},
    {"error-dialog", errorDialog},
    {"question-dialog", questionDialog},
    {"warnings", warningsWindow},
    {"warnings-selected", warningsSelected},
    {"style-not-found", styleNotFound},
    {"style-sample", styleSample},
};

// Reads the command line before Qt starts, so that --help and --version need no platform. Gives
// the exit code when the run ends there (help, version, a wrong command line).
std::optional<int> readCommandLine(int argc, char** argv, std::string& folder,
                                   std::vector<std::string>& scenes) {
    std::vector<std::string> names;
    for (const Scene& s : kScenes)
        names.emplace_back(s.name);
    CLI::App command(
        "Renders the program's windows, drawn in the \"Golden Graphite\" style, to PNG "
        "files in FOLDER, one file per scene.",
        "vellicor-render");
    command.add_option("folder", folder, "the folder of the pictures, made when missing")
        ->required();
    command.add_option("scenes", scenes, "the scenes to render (default: all)")
        ->check(CLI::IsMember(names));
    command.set_version_flag("--version", std::string("vellicor-render ") + platform::kVersion,
                             "the program's version");
    try {
        command.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version go to standard output (code 0); a wrong command line is a usage error.
        return command.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    platform::useEnvironmentLocale();
    std::string folder;
    std::vector<std::string> scenes;
    if (const auto code = readCommandLine(argc, argv, folder, scenes))
        return *code;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    int qtArgc = 1;
    app::TApplication application(qtArgc, argv);
    platform::useEnvironmentLocale(); // Qt set the whole locale again, numbers included
    g_folder = QString::fromLocal8Bit(folder.c_str());
    if (!QDir().mkpath(g_folder)) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    application.setTitle(QStringLiteral("Vellicor"));
    AdvDialogs::initialization();
    dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, true);

    for (const Scene& s : kScenes)
        if (scenes.empty() || std::find(scenes.begin(), scenes.end(), s.name) != scenes.end())
            s.render(QString::fromLatin1(s.name) + QStringLiteral(".png"));

    AdvDialogs::finalization();
    return g_ok ? 0 : 1;
}

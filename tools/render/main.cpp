// Renders the program's windows, drawn in the "Golden Graphite" style, to PNG files: one file per
// scene. A scene is one function; a new window is added with one more function and table row.
#include "SampleRuns.h"
#include "Samples.h"

#include "app/Application.h"
#include "app/fm_main.h"
#include "data/EmbeddedEngine.h"
#include "data/dm_main.h"
#include "dialogs/AdvDialogs.h"
#include "dialogs/NamedFont.h"
#include "dialogs/ReportView.h"
#include "dialogs/StyleManager.h"
#include "dialogs/fm_warnings.h"
#include "engine/DuplicateReport.h"
#include "frontend/StartButton.h"
#include "platform/ProgramLocale.h"
#include "platform/TempFolder.h"
#include "platform/Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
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
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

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

// The files of this process's own: the offscreen screen's settings and the stores of the real
// runs (embedded engine), all removed at the end.
class WorkFolder {
public:
    ~WorkFolder() {
        for (const std::u16string& location : fStores)
            render::dropQuietly(location);
        if (!fFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(fFolder, ignored);
        }
    }
    const std::filesystem::path& folder() {
        if (fFolder.empty()) {
            fFolder = platform::temporaryFolder() /
                      ("vellicor-render-" + std::to_string(static_cast<long>(getpid())));
            std::filesystem::create_directories(fFolder);
        }
        return fFolder;
    }
    // A location no store has yet.
    std::u16string freshStore() {
        fStores.push_back(
            (folder() / ("shop" + std::to_string(fStores.size()) + ".fdb")).u16string());
        return fStores.back();
    }

private:
    std::filesystem::path fFolder;
    std::vector<std::u16string> fStores;
};

WorkFolder* g_work = nullptr; // main's, made before Qt starts

// The Warnings window with the report a conversion of the sample shop handed over.
void showSampleReport() {
    render::RunShown run = render::convertSampleShop(g_work->freshStore());
    if (!run.report)
        throw std::runtime_error("the sample shop's conversion reported no duplicates: " +
                                 render::howItEnded(run));
    fm_warnings::ShowWarnings(QString::fromStdU16String(engine::kDuplicateReportCaption),
                              std::move(*run.report));
}

void warningsWindow(const QString& file) {
    renderModal(file, showSampleReport);
}

// The error dialog of a run that failed, with the message the Start sequence gave it.
void failedRunDialog(const QString& file) {
    const render::RunShown run = render::convertFailingShop(g_work->freshStore());
    if (!run.error)
        throw std::runtime_error("the failing shop's conversion did not fail: " +
                                 render::howItEnded(run));
    renderModal(file, [&run] { AdvDialogs::DlgError(QString::fromStdU16String(*run.error)); });
}

// The report's last two rows selected down to the end of the last, which scrolls the text to the
// left.
void warningsSelected(const QString& file) {
    renderModal(file, showSampleReport, [](QWidget& w) {
        dialogs::ReportView* view = qobject_cast<fm_warnings::TfmWarnings*>(&w)->Memo1;
        const dialogs::ReportText& text = view->text();
        qsizetype last = text.lineCount() - 1;
        while (last > 1 && text.lineLength(last) == 0)
            --last;
        view->setCaret({last - 1, 3});
        view->setCaret({last, text.lineLength(last)}, true);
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

// The main window during a real run on the sample shop, a row of which another transaction holds:
// the picture is taken while the run waits and the window counts the wait; then the hold ends, the
// run goes on, and its dialogs are closed as they come until the window closes itself. The
// database line shows the sample name, as in the other pictures of the main window.
void mainWindowWaiting(const QString& file) {
    const std::u16string location = g_work->freshStore();
    render::HeldSampleShop shop(location);
    dm_main::Tdm dm;
    dm._remDataFile = render::kSampleDatabase;
    dm.conx.setParam(u"Database", location);
    TfmMain w(dm);
    w.show();
    w.cbBackup->setChecked(true);

    bool taken = false;
    QEventLoop untilClosed;
    QTimer::singleShot(4000, &w, [&] {
        saveWindow(w, file);
        taken = true;
        shop.release();
    });
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!taken)
            return;
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
        else if (!w.isVisible())
            untilClosed.quit();
    });
    closer.start();
    QTimer::singleShot(60000, &untilClosed, &QEventLoop::quit); // a run that never ends
    QTimer::singleShot(0, &w, [&w] { w.cmStart->click(); });
    untilClosed.exec();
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
    {"main-window-waiting", mainWindowWaiting},
    {"info-dialog", infoDialog},
    {"error-dialog", errorDialog},
    {"error-dialog-failed-run", failedRunDialog},
    {"question-dialog", questionDialog},
    {"warnings", warningsWindow},
    {"warnings-selected", warningsSelected},
    {"style-not-found", styleNotFound},
    {"style-sample", styleSample},
};

// The offscreen platform with a screen of 1280 x 800, the size of the X displays the screenshot
// scripts start: a message dialog wraps its text at a width taken from the screen's, so the
// pictures of both builds are made on screens of one size.
void useOffscreenScreen(const std::filesystem::path& settings) {
    std::FILE* file = std::fopen(settings.c_str(), "w");
    if (!file || std::fputs(R"({"screens": [{"name": "render", "x": 0, "y": 0, "width": 1280,)"
                            R"( "height": 800}]})",
                            file) < 0) {
        if (file)
            std::fclose(file);
        throw std::runtime_error("cannot write " + settings.string());
    }
    std::fclose(file);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QByteArray(settings.c_str()));
}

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
    data::prepareEmbeddedEngine();
    platform::useEnvironmentLocale();
    std::string folder;
    std::vector<std::string> scenes;
    if (const auto code = readCommandLine(argc, argv, folder, scenes))
        return *code;

    WorkFolder work;
    g_work = &work;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        useOffscreenScreen(work.folder() / "offscreen.json");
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
        if (scenes.empty() || std::find(scenes.begin(), scenes.end(), s.name) != scenes.end()) {
            try {
                s.render(QString::fromLatin1(s.name) + QStringLiteral(".png"));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", s.name, e.what());
                g_ok = false;
            }
        }

    AdvDialogs::finalization();
    return g_ok ? 0 : 1;
}

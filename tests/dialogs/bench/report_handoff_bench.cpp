// How much memory the window's run takes with its report beside the converter's, on one store:
// the conversion and its duplicate description report run as the window runs them, and the
// Warnings window opened on the report until it is painted, with the report handed over as lines
// (moved) or as the copies of a text it travelled as before (the run's text, then a QString of
// it); beside them vellicor-convert on the same store, which writes its report as the rows arrive.
// Every run works on a fresh copy of the store in a child process of its own; peak is the child's
// maximum resident size. Figures are medians. A figure to watch, not a test.
//   bench_report_handoff STORE.fdb [runs] [path of vellicor-convert]
// A store with a report of 1.1 million rows: vellicor-bench --async-writes --stores 100k
// --modes embedded --sides replay --runs 1 --folder DIR leaves DIR/100k.fdb.
#include "data/Transaction.h"
#include "data/dm_main.h"
#include "dialogs/StyleManager.h"
#include "dialogs/fm_warnings.h"
#include "engine/ConversionRun.h"
#include "engine/DuplicateReport.h"
#include "platform/TextConv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class Quiet : public engine::ConversionObserver {
public:
    void groupProgress(int, int, const std::u16string&) override {}
    void productProgress(int, int, const std::u16string&) override {}
};

// Converts the store and collects its report with add(row); returns the rows.
template <class Report>
long long convert(const std::string& store, Report& report) {
    dm_main::Tdm dm;
    dm.openDatabase(platform::fromUtf8(store), platform::fromUtf8(store));
    Quiet quiet;
    long long rows = 0;
    {
        data::Transaction transaction(dm.conx);
        engine::convertAndReport(transaction, quiet, engine::RunMode::Convert,
                                 [&](const engine::DuplicateRow& row) {
                                     ++rows;
                                     report.add(row);
                                 });
    }
    dm.DataModuleDestroy();
    return rows;
}

// Opens the Warnings window with show(), closes it once it is up and painted.
template <class Show>
void showAndClose(Show show) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        poll.stop();
        w->repaint();
        w->close();
    });
    poll.start(1);
    show();
}

long long windowWithLines(int argc, char** argv, const std::string& store) {
    QApplication app(argc, argv);
    dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, false);
    engine::DuplicateReportLines report;
    const long long rows = convert(store, report);
    showAndClose([&] {
        fm_warnings::ShowWarnings(QString::fromStdU16String(engine::kDuplicateReportCaption),
                                  std::move(*report.take()));
    });
    return rows;
}

long long windowWithTextCopies(int argc, char** argv, const std::string& store) {
    QApplication app(argc, argv);
    dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, false);
    engine::DuplicateReportText report;
    const long long rows = convert(store, report);
    showAndClose([&] {
        const std::u16string text = *report.take();
        fm_warnings::ShowWarnings(QString::fromStdU16String(engine::kDuplicateReportCaption),
                                  QString::fromStdU16String(text));
    });
    return rows;
}

struct Figure {
    long long rows = 0;
    double peakMib = 0;
    double seconds = 0;
};

// Runs a side in a child process on a fresh copy of the store.
Figure inChild(const std::function<long long(const std::string&)>& side, const fs::path& store,
               const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path copy = folder / "store.fdb";
    fs::copy_file(store, copy);
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        long long rows = -1;
        try {
            rows = side(copy.string());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        const bool written = write(fds[1], &rows, sizeof rows) == ssize_t(sizeof rows);
        _exit(written && rows >= 0 ? 0 : 1);
    }
    close(fds[1]);
    Figure f;
    if (read(fds[0], &f.rows, sizeof f.rows) != ssize_t(sizeof f.rows))
        f.rows = 0; // a program run in the child tells nothing
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    f.seconds = double(clock.nsecsElapsed()) / 1e9;
    f.peakMib = double(usage.ru_maxrss) / 1024;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        f.rows = -1;
    fs::remove_all(folder);
    return f;
}

// The converter as a technician runs it, its report written to a file.
long long converter(const std::string& program, const std::string& store) {
    const fs::path folder = fs::path(store).parent_path();
    fs::create_directories(folder / "settings");
    setenv("VELLICOR_REGISTRY_DIR", (folder / "settings").c_str(), 1);
    const std::string report = (folder / "report.txt").string();
    execl(program.c_str(), program.c_str(), "--location", store.c_str(), "--backup-done", "--quiet",
          "--report", report.c_str(), static_cast<char*>(nullptr));
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_report_handoff STORE.fdb [runs] [vellicor-convert]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path store = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string program =
        argc > 3
            ? argv[3]
            : (fs::path(argv[0]).parent_path() / "../../src/convert/vellicor-convert").string();
    const fs::path folder =
        fs::temp_directory_path() / ("vellicor-handoff-" + std::to_string(getpid()));

    struct Side {
        const char* name;
        std::function<long long(const std::string&)> run;
        std::vector<double> peaks, seconds;
        long long rows = 0;
    } sides[] = {
        {"vellicor-convert, report to a file",
         [&](const std::string& s) { return converter(program, s); },
         {},
         {}},
        {"window, report handed over as lines",
         [&](const std::string& s) { return windowWithLines(argc, argv, s); },
         {},
         {}},
        {"window, report as text copies (before)",
         [&](const std::string& s) { return windowWithTextCopies(argc, argv, s); },
         {},
         {}},
    };
    for (int r = 0; r < runs; ++r)
        for (Side& side : sides) {
            const Figure f = inChild(side.run, store, folder);
            side.peaks.push_back(f.peakMib);
            side.seconds.push_back(f.seconds);
            side.rows = f.rows;
        }
    const double base = median(sides[0].peaks);
    std::printf("%s, medians of %d runs, each on a fresh copy in its own process:\n",
                store.filename().c_str(), runs);
    std::printf("  %-42s %10s %10s %12s %10s\n", "", "wall (s)", "peak (MiB)", "vs converter",
                "rows");
    // The converter's rows are in its report file, not read back here.
    for (const Side& side : sides)
        std::printf("  %-42s %10.1f %10.0f %11.2fx %10s\n", side.name, median(side.seconds),
                    median(side.peaks), median(side.peaks) / base,
                    side.rows > 0 ? std::to_string(side.rows).c_str()
                                  : (side.rows == 0 ? "-" : "FAILED"));
    return 0;
}

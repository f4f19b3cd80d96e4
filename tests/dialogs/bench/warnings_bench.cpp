// Opens the warnings window on a report of about a million rows and prints how long it took until
// the window was up, and the peak memory, beside a plain baseline measured in the same run: the
// same report split into a list of lines, which is the least any line-by-line holder does. Each
// measurement runs in a child process of its own, so that each has its own peak memory; the
// figures are medians of several runs. A figure to watch, not a test.
//   bench_warnings [rows] [runs]
#include "dialogs/ReportView.h"
#include "dialogs/StyleManager.h"
#include "dialogs/fm_warnings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Rows shaped like the duplicate description report's, CR LF between them.
QString report(int rows) {
    QString text;
    text.reserve(qsizetype(rows) * 90);
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("%1  %2  Coffee Crema large cup, freshly ground  COFFEE\r\n")
                    .arg(QStringLiteral("Hot Drinks"), -20)
                    .arg(400000 + i, 10);
    return text;
}

// The baseline: the report split into its lines. Returns milliseconds and the line count.
qint64 splitIntoLines(int argc, char** argv, int rows, qsizetype& lines) {
    QCoreApplication app(argc, argv);
    QString text = report(rows);
    QElapsedTimer clock;
    clock.start();
    const QStringList list = text.split(QStringLiteral("\r\n"));
    const qint64 ms = clock.elapsed();
    lines = list.size();
    return ms;
}

// The window: from the call until it is up, with the text in it.
qint64 showWindow(int argc, char** argv, int rows, qsizetype& lines) {
    QApplication app(argc, argv);
    dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, false);
    QString text = report(rows);
    QElapsedTimer clock;
    qint64 openedMs = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<fm_warnings::TfmWarnings*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        poll.stop();
        w->repaint(); // painted once, with the report's first lines
        openedMs = clock.elapsed();
        lines = w->Memo1->text().lineCount();
        w->close();
    });
    poll.start(1);
    clock.start();
    fm_warnings::ShowWarnings(QStringLiteral("The following products have duplicates"),
                              std::move(text));
    return openedMs;
}

struct Figure {
    double ms = 0;
    long peakMb = 0;
    qsizetype lines = 0;
};

// Runs one measurement in a child process; its time and line count come back through a pipe.
Figure measureInChild(qint64 (*measure)(int, char**, int, qsizetype&), int argc, char** argv,
                      int rows) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        qsizetype lines = 0;
        const qint64 ms = measure(argc, argv, rows, lines);
        const qint64 out[2] = {ms, qint64(lines)};
        const bool written = write(fds[1], out, sizeof out) == ssize_t(sizeof out);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    qint64 in[2] = {-1, 0};
    const bool read_ok = read(fds[0], in, sizeof in) == ssize_t(sizeof in);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!read_ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(3);
    return {double(in[0]), usage.ru_maxrss / 1024, qsizetype(in[1])};
}

Figure median(std::vector<Figure> runs) {
    auto mid = [&](auto key) {
        std::sort(runs.begin(), runs.end(),
                  [&](const Figure& a, const Figure& b) { return key(a) < key(b); });
        return runs[runs.size() / 2];
    };
    Figure f;
    f.ms = mid([](const Figure& x) { return x.ms; }).ms;
    f.peakMb = mid([](const Figure& x) { return x.peakMb; }).peakMb;
    f.lines = runs.front().lines;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const double megabytes = double(rows) * 90 * 2 / (1024 * 1024);

    std::vector<Figure> baseline, window;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(measureInChild(splitIntoLines, argc, argv, rows));
        window.push_back(measureInChild(showWindow, argc, argv, rows));
    }
    const Figure b = median(baseline), w = median(window);
    std::printf("rows %d (about %.0f MB of UTF-16 text), medians of %d runs, each in its own "
                "process:\n",
                rows, megabytes, runs);
    std::printf("  baseline, report split into a list of lines: %8.0f ms, peak memory %5ld MB, "
                "%lld lines\n",
                b.ms, b.peakMb, static_cast<long long>(b.lines));
    std::printf("  warnings window up and painted:              %8.0f ms, peak memory %5ld MB, "
                "%lld lines\n",
                w.ms, w.peakMb, static_cast<long long>(w.lines));
    return w.lines == rows + 1 ? 0 : 1;
}

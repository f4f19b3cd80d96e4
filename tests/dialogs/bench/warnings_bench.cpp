// Opens the warnings window on a report of about a million rows and prints how long it took until
// the window was up, and the peak memory, beside a plain baseline measured in the same run: the
// same report split into a list of lines, which is the least any line-by-line holder does. Then
// three edits in the middle of the report, each timed: a letter typed (the window's first edit),
// Enter (a line inserted) and Backspace (two lines joined), beside the same edits on the list. Each
// measurement runs in a child process of its own, so that each has its own peak memory; the
// figures are medians of several runs. A figure to watch, not a test.
//   bench_warnings [rows] [runs]
#include "dialogs/ReportView.h"
#include "dialogs/StyleManager.h"
#include "dialogs/fm_warnings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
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

// What one run measured.
struct Sample {
    double openMs = 0;
    qint64 lines = 0;
    double editMs[3] = {}; // type a letter, Enter, Backspace
};

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// The baseline: the report split into its lines, and the same edits made to the list.
Sample splitIntoLines(int argc, char** argv, int rows) {
    QCoreApplication app(argc, argv);
    QString text = report(rows);
    Sample s;
    QElapsedTimer clock;
    clock.start();
    QStringList list = text.split(QStringLiteral("\r\n"));
    s.openMs = msSince(clock);
    s.lines = list.size();

    const qsizetype mid = list.size() / 2;
    clock.restart();
    list[mid].insert(5, QLatin1Char('x'));
    s.editMs[0] = msSince(clock);
    clock.restart();
    list.insert(mid + 1, list[mid].mid(6));
    list[mid].truncate(6);
    s.editMs[1] = msSince(clock);
    clock.restart();
    list[mid] += list[mid + 1];
    list.removeAt(mid + 1);
    s.editMs[2] = msSince(clock);
    return s;
}

// The window: from the call until it is up, with the text in it; then the edits, each until the
// window has been repainted.
Sample showWindow(int argc, char** argv, int rows) {
    QApplication app(argc, argv);
    dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, false);
    QString text = report(rows);
    Sample s;
    QElapsedTimer clock;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<fm_warnings::TfmWarnings*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        poll.stop();
        w->repaint(); // painted once, with the report's first lines
        s.openMs = msSince(clock);
        s.lines = w->Memo1->text().lineCount();

        dialogs::ReportView* memo = w->Memo1;
        memo->setCaret({memo->text().lineCount() / 2, 5});
        const struct {
            int key;
            QString text;
        } keys[] = {{Qt::Key_X, QStringLiteral("x")},
                    {Qt::Key_Return, QStringLiteral("\r")},
                    {Qt::Key_Backspace, QStringLiteral("\b")}};
        for (int i = 0; i < 3; ++i) {
            clock.restart();
            QKeyEvent press(QEvent::KeyPress, keys[i].key, Qt::NoModifier, keys[i].text);
            QApplication::sendEvent(memo, &press);
            memo->viewport()->repaint();
            s.editMs[i] = msSince(clock);
        }
        if (memo->text().lineCount() != s.lines)
            s.lines = -1; // the edits went wrong
        w->close();
    });
    poll.start(1);
    clock.start();
    fm_warnings::ShowWarnings(QStringLiteral("The following products have duplicates"),
                              std::move(text));
    return s;
}

struct Figure {
    double ms = 0;
    long peakMb = 0;
    qint64 lines = 0;
    double editMs[3] = {};
};

// Runs one measurement in a child process; what it measured comes back through a pipe.
Figure measureInChild(Sample (*measure)(int, char**, int), int argc, char** argv, int rows) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Sample out = measure(argc, argv, rows);
        const bool written = write(fds[1], &out, sizeof out) == ssize_t(sizeof out);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    Sample in;
    const bool read_ok = read(fds[0], &in, sizeof in) == ssize_t(sizeof in);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!read_ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(3);
    Figure f{in.openMs, usage.ru_maxrss / 1024, in.lines, {}};
    std::copy(std::begin(in.editMs), std::end(in.editMs), std::begin(f.editMs));
    return f;
}

template <class Key>
double medianOf(const std::vector<Figure>& runs, Key key) {
    std::vector<double> values;
    for (const Figure& f : runs)
        values.push_back(double(key(f)));
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figure median(const std::vector<Figure>& runs) {
    Figure f;
    f.ms = medianOf(runs, [](const Figure& x) { return x.ms; });
    f.peakMb = long(medianOf(runs, [](const Figure& x) { return x.peakMb; }));
    for (int i = 0; i < 3; ++i)
        f.editMs[i] = medianOf(runs, [i](const Figure& x) { return x.editMs[i]; });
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
    std::printf("edits in the middle line, ms (type a letter / Enter / Backspace):\n");
    std::printf("  baseline, the list of lines:                 %8.2f / %8.2f / %8.2f\n",
                b.editMs[0], b.editMs[1], b.editMs[2]);
    std::printf("  warnings window, repainted after each:       %8.2f / %8.2f / %8.2f\n",
                w.editMs[0], w.editMs[1], w.editMs[2]);
    return w.lines == rows + 1 ? 0 : 1;
}

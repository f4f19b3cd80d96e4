// Opens the warnings window on a report of about a million rows and prints how long it took until
// the window was up, and the process's peak memory. A figure to watch, not a test.
#include "dialogs/StyleManager.h"
#include "dialogs/fm_warnings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dialogs::TStyleManager::TrySetStyle(dialogs::TStyleManager::GoldenGraphite, false);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;

    // Rows shaped like the duplicate description report's, CR LF between them.
    QString report;
    report.reserve(qsizetype(rows) * 90);
    for (int i = 0; i < rows; ++i)
        report += QStringLiteral("%1  %2  Coffee Crema large cup, freshly ground  COFFEE\r\n")
                      .arg(QStringLiteral("Hot Drinks"), -20)
                      .arg(400000 + i, 10);
    const double megabytes = double(report.size()) * 2 / (1024 * 1024);

    QElapsedTimer clock;
    qint64 openedMs = -1;
    int blocks = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<fm_warnings::TfmWarnings*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        poll.stop();
        openedMs = clock.elapsed();
        blocks = w->Memo1->document()->blockCount();
        w->close();
    });
    poll.start(1);
    clock.start();
    fm_warnings::ShowWarnings(QStringLiteral("The following products have duplicates"),
                              std::move(report));
    const qint64 totalMs = clock.elapsed();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %d (%.0f MB of text): window up after %lld ms, closed and freed after %lld "
                "ms; %d lines in the text area; peak memory %ld MB\n",
                rows, megabytes, static_cast<long long>(openedMs), static_cast<long long>(totalMs),
                blocks, usage.ru_maxrss / 1024);
    return openedMs >= 0 && blocks >= rows ? 0 : 1;
}

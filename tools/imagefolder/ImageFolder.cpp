#include "imagefolder/ImageFolder.h"

#include <QGuiApplication>

#include <cstdio>

int runImageFolderTool(int argc, char** argv, const char* program,
                       const std::function<bool(const QDir& folder)>& draw) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", program);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    return draw(dir) ? 0 : 1;
}

// Draws the check box tick of the "Golden Graphite" style at 1x and 2x into a folder.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>

namespace {

// A dark tick on a transparent ground, drawn on an 11-unit grid scaled by `scale`.
QImage tick(int scale) {
    const int size = 11 * scale;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QPen pen(QColor(0x1b, 0x1c, 0x1f));
    pen.setWidthF(2.0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(1.8, 5.8);
    path.lineTo(4.4, 8.4);
    path.lineTo(9.4, 2.6);
    p.drawPath(path);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vellicor-style-images <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = tick(1).save(dir.filePath(QStringLiteral("check.png")));
    ok = tick(2).save(dir.filePath(QStringLiteral("check@2x.png"))) && ok;
    return ok ? 0 : 1;
}

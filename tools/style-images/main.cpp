// Draws the check box tick of the "Golden Graphite" style at 1x and 2x into a folder.
#include "imagefolder/ImageFolder.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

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
    return runImageFolderTool(argc, argv, "vellicor-style-images", [](const QDir& dir) {
        bool ok = tick(1).save(dir.filePath(QStringLiteral("check.png")));
        ok = tick(2).save(dir.filePath(QStringLiteral("check@2x.png"))) && ok;
        return ok;
    });
}

// Draws the program's icon, a till screen of white buttons in rows of five on a graphite tile,
// into a folder: Orvo.ico (the window's icon, read from Res/ beside the program) and
// vellicor.png (the desktop entry's icon).
#include "imagefolder/ImageFolder.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// Drawn on a 64-unit grid scaled to `size` pixels.
QImage icon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    p.setPen(QPen(QColor(0xc8, 0xa0, 0x3c), 2.0)); // the golden rim of the style
    p.setBrush(QColor(0x2e, 0x30, 0x35));
    p.drawRoundedRect(QRectF(3, 3, 58, 58), 9, 9);

    // Three rows of five keys, the last one's second half still empty.
    const double key = 8.0, gap = 2.5, left = 7.0, top = 16.0; // centred on the tile
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col) {
            if (row == 2 && col > 2)
                continue;
            const QRectF r(left + col * (key + gap), top + row * (key + gap + 1.5), key, key);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRoundedRect(r, 1.5, 1.5);
            p.setBrush(QColor(0x1f, 0x2a, 0x5c)); // navy caption
            p.drawRect(QRectF(r.left() + 2, r.center().y() - 0.75, key - 4, 1.5));
        }
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    return runImageFolderTool(argc, argv, "vellicor-icon", [](const QDir& dir) {
        bool ok = icon(48).save(dir.filePath(QStringLiteral("Orvo.ico")), "ICO");
        ok = icon(256).save(dir.filePath(QStringLiteral("vellicor.png")), "PNG") && ok;
        if (!ok)
            std::fprintf(stderr, "cannot write the icons into %s\n",
                         dir.path().toLocal8Bit().constData());
        return ok;
    });
}

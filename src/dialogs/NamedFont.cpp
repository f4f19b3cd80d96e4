#include "dialogs/NamedFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace dialogs {

namespace {

struct Candidates {
    QStringList families; // the designed family first, then stand-ins of the same kind
    QFont::StyleHint hint;
    bool fixedPitch;
    bool boldFace; // the family name itself is a bold face
};

Candidates candidatesFor(const QString& family) {
    const QString f = family.trimmed();
    if (f.compare(QLatin1String("Consolas"), Qt::CaseInsensitive) == 0)
        return {{f, "Liberation Mono", "DejaVu Sans Mono", "Noto Mono", "Nimbus Mono PS"},
                QFont::Monospace,
                true,
                false};
    if (f.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0)
        // Tahoma is a wide humanist face; DejaVu Sans shares its open shapes.
        return {{f, "Verdana", "DejaVu Sans", "Liberation Sans", "Nimbus Sans"},
                QFont::SansSerif,
                false,
                false};
    if (f.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return {
            {f, "Microsoft Sans Serif", "Arial", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"},
            QFont::SansSerif,
            false,
            false};
    if (f.compare(QLatin1String("Arial Rounded MT Bold"), Qt::CaseInsensitive) == 0)
        return {{f, "Arial", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"},
                QFont::SansSerif,
                false,
                true};
    return {{f}, QFont::AnyStyle, false, false};
}

QString installed(const QStringList& families) {
    const QStringList all = QFontDatabase::families();
    for (const QString& want : families)
        for (const QString& have : all)
            if (have.compare(want, Qt::CaseInsensitive) == 0)
                return have;
    return {};
}

} // namespace

QString resolvedFamily(const QString& family) {
    return installed(candidatesFor(family).families);
}

QFont namedFont(const QString& family, int pixelHeight, bool bold, bool fixedPitch) {
    const Candidates c = candidatesFor(family);
    const QString actual = installed(c.families);

    QFont font;
    font.setFamily(actual.isEmpty() ? family : actual);
    font.setStyleHint(c.hint, QFont::PreferAntialias);
    font.setFixedPitch(fixedPitch || c.fixedPitch);
    font.setPixelSize(pixelHeight > 0 ? pixelHeight : 1);
    // A stand-in for a face whose name says bold must be bold itself to keep the look.
    const bool standIn = actual.compare(family.trimmed(), Qt::CaseInsensitive) != 0;
    font.setBold(bold || (standIn && c.boldFace));
    return font;
}

} // namespace dialogs

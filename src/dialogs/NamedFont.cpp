#include "dialogs/NamedFont.h"

#include "dialogs/layout/FontCandidates.h"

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
    using Kind = dialogs::geometry::FontCandidates::Kind;
    const auto shared = dialogs::geometry::fontCandidates(family.toStdU16String());
    Candidates c{{}, QFont::AnyStyle, shared.fixedPitch, shared.boldFace};
    for (const std::u16string& f : shared.families)
        c.families << QString::fromStdU16String(f);
    if (shared.kind == Kind::Monospace)
        c.hint = QFont::Monospace;
    else if (shared.kind == Kind::SansSerif)
        c.hint = QFont::SansSerif;
    return c;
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

#pragma once

#include <QFont>
#include <QString>

namespace dialogs {

// A font asked for by the family name the windows were designed with. When that family is not
// installed, the closest installed family of the same kind is taken (sans-serif for the text
// faces, fixed pitch for the code face), so layouts measured in this font stay sensible.
// Sizes are pixels: the windows are laid out in pixels and are not scaled with the screen.
QFont namedFont(const QString& family, int pixelHeight, bool bold = false, bool fixedPitch = false);

// The installed family that namedFont() picks for a designed family name; empty when none of the
// known candidates is installed (the font then falls back through its style hint alone).
QString resolvedFamily(const QString& family);

} // namespace dialogs

/*
 * Keeps one table of visual styles for the process and applies a chosen one to the running
 * QApplication. The table is built on first use with two entries; registering adds an entry or
 * overwrites one. Applying looks the name up and reads the sheet in full before it touches the
 * widget style, palette or application sheet, so a failed lookup or read leaves the look alone.
 * The active name is recorded last, once the look has been set. There is no locking around the
 * table.
 */
#include "dialogs/StyleManager.h"

#include "dialogs/WindowFrame.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>

#include <vector>

namespace dialogs {

namespace {

struct StyleDef {
    QString name;
    QString sheetResource; // empty: no sheet (the platform's own look)
    QPalette palette;
    // When true, TrySetStyle opens no sheet and takes the palette from the widget style, so the
    // two fields above go unused.
    bool platformLook = false;
};

QPalette goldenGraphitePalette() {
    const QColor ground(0x2b, 0x2d, 0x31);
    const QColor base(0x1b, 0x1c, 0x1f);
    const QColor text(0xf2, 0xf2, 0xf2);
    const QColor gold(0xd4, 0xaf, 0x37);
    QPalette p;
    p.setColor(QPalette::Window, ground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, ground);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3d, 0x42));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, gold);
    p.setColor(QPalette::Highlight, gold);
    p.setColor(QPalette::HighlightedText, base);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8d, 0x93));
    p.setColor(QPalette::Link, gold);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4d, 0x53));
    p.setColor(QPalette::Midlight, QColor(0x3f, 0x42, 0x47));
    p.setColor(QPalette::Mid, QColor(0x25, 0x27, 0x2a));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1b, 0x1d));
    p.setColor(QPalette::Shadow, QColor(0x0e, 0x0f, 0x10));
    // setColor without a group writes the colour for all groups, so the disabled greys must come
    // after the general colours or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x7a, 0x7d, 0x82));
    return p;
}

struct Registry {
    std::vector<StyleDef> styles;
    QString active;
    QString platformStyleName; // the widget style the application started with

    Registry() {
        styles.push_back({TStyleManager::SystemStyle, {}, {}, true});
        styles.push_back({TStyleManager::GoldenGraphite,
                          QStringLiteral(":/styles/golden-graphite.qss"), goldenGraphitePalette(),
                          false});
        active = TStyleManager::SystemStyle;
    }

    // The result points into the vector: a push_back in RegisterStyle can move the entries, so
    // don't keep it across a registration.
    StyleDef* find(const QString& name) {
        for (StyleDef& s : styles)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

void reportNotFound(const QString& name) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    TStyleManager::NotFoundText(name), QMessageBox::Close);
    // The name comes from the caller; as plain text, any markup in it is shown literally.
    box.setTextFormat(Qt::PlainText);
    applyOwnFrame(&box);
    box.exec();
}

} // namespace

QString TStyleManager::NotFoundText(const QString& name) {
    return QStringLiteral("Style '%1' not found").arg(name);
}

void TStyleManager::RegisterStyle(const QString& name, const QString& sheetResource,
                                  const QPalette& palette) {
    Registry& r = registry();
    // A replaced entry keeps its place and its spelling: registering "golden graphite" updates
    // "Golden Graphite". If that style is active, the screen changes only with the next
    // TrySetStyle.
    if (StyleDef* s = r.find(name)) {
        s->sheetResource = sheetResource;
        s->palette = palette;
        s->platformLook = false;
        return;
    }
    r.styles.push_back({name, sheetResource, palette, false});
}

bool TStyleManager::IsValidStyle(const QString& name) {
    return registry().find(name) != nullptr;
}

QStringList TStyleManager::StyleNames() {
    QStringList names;
    for (const StyleDef& s : registry().styles)
        names << s.name;
    return names;
}

QString TStyleManager::ActiveStyleName() {
    return registry().active;
}

bool TStyleManager::TrySetStyle(const QString& name, bool showErrorBox) {
    Registry& r = registry();
    const StyleDef* def = r.find(name);
    QString sheet;
    if (def && !def->platformLook) {
        QFile file(def->sheetResource);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            sheet = QString::fromUtf8(file.readAll());
        else
            def = nullptr; // a style whose sheet is missing is as good as unknown
    }
    if (!def) {
        if (showErrorBox)
            reportNotFound(name);
        return false;
    }

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    // Recorded once, before the first setStyle below. Taken any later, the name could be Fusion's,
    // and the way back to the platform's look would be lost.
    if (r.platformStyleName.isEmpty() && QApplication::style())
        r.platformStyleName = QApplication::style()->name();

    if (def->platformLook) {
        app->setStyleSheet(QString());
        if (!r.platformStyleName.isEmpty())
            QApplication::setStyle(QStyleFactory::create(r.platformStyleName));
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else {
        // The sheets are drawn over Fusion, which looks the same on every platform.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(def->palette);
        app->setStyleSheet(sheet);
    }
    // Stores the registered spelling, not the caller's, which may differ in case.
    r.active = def->name;
    return true;
}

} // namespace dialogs

#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

namespace dialogs {

// Registry of the program's named visual styles. Each style is a style sheet compiled into the
// program as a resource, a base widget style it is drawn over and a palette for what the sheet
// does not cover. "Windows" is always registered and stands for the platform's own look.
class TStyleManager {
public:
    // The style every window of the program is drawn in.
    static inline const QString GoldenGraphite = QStringLiteral("Golden Graphite");
    static inline const QString SystemStyle = QStringLiteral("Windows");

    // Adds or replaces a style. sheetResource is a Qt resource path (":/...") of a style sheet.
    static void RegisterStyle(const QString& name, const QString& sheetResource,
                              const QPalette& palette);

    // Applies a registered style to the whole application. An unknown name (or one whose sheet
    // cannot be read) leaves the current look as it is and returns false; with showErrorBox it
    // first tells the operator "Style '<name>' not found" in an error message box.
    static bool TrySetStyle(const QString& name, bool showErrorBox = true);

    // Style names compare without regard to case.
    static bool IsValidStyle(const QString& name);
    static QStringList StyleNames();
    static QString ActiveStyleName();

    // The text shown for an unknown style name.
    static QString NotFoundText(const QString& name);
};

} // namespace dialogs

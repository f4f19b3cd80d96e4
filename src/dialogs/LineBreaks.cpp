/*
 * Turns CR LF and lone CR into LF.
 */
#include "dialogs/LineBreaks.h"

namespace dialogs {

void toLineFeeds(QString& text) {
    if (!text.contains(QLatin1Char('\r')))
        return;
    // Pairs go first, or each would become two LFs.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QString withLineFeeds(QString text) {
    toLineFeeds(text);
    return text;
}

} // namespace dialogs

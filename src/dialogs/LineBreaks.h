#pragma once

#include <QString>

// The system's texts end lines with CR LF (some older ones with a lone CR); Qt's labels and text
// areas break lines at LF only.
namespace dialogs {

// CR LF, CR and LF each become one LF. In place, and a text without CR is not touched at all: a
// report can run to many megabytes.
void toLineFeeds(QString& text);

// The same on a copy, for short texts.
QString withLineFeeds(QString text);

} // namespace dialogs

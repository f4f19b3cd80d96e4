#pragma once

namespace platform {

// Takes the user's locale from the environment (LANG, LC_ALL, LC_*), so that file names,
// messages and the terminal's character set work with non-ASCII text; a bare C or POSIX locale
// takes its UTF-8 form for text (elsewhere than Windows). Numbers keep the C form
// (LC_NUMERIC "C"): reports, CSV files, SQL and parsed options never take a decimal comma.
// Called first thing in main, before any thread starts; call it again after a library that sets
// the whole locale itself (Qt's application object does) has started.
void useEnvironmentLocale();

} // namespace platform

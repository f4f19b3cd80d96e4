#pragma once

#include "convert/ConvertOptions.h"

#include <cstdio>

namespace convert {

// --undo RECORD: puts back what the recorded conversion changed, in one transaction, or with
// --dry-run tells what it would put back. The database is the one the record names, or the one
// --location names. Returns the exit code: 0 done, 1 the database failed (nothing changed), 2 the
// record cannot be read, 3 refused (another database, rows changed since, undone already).
int runUndo(const Options& options, std::FILE* out, std::FILE* err);

} // namespace convert

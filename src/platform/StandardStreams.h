#pragma once

namespace platform {

// Opens standard input, output and error on the null device where the program was started with
// them closed (a shell's ">&-"), so that no file opened later (the database engine's lock files)
// takes descriptor 0, 1 or 2 and receives what is meant for the terminal. Call first thing in
// main. Does nothing on Windows, whose handles are not numbered that way.
void openClosedStandardStreams() noexcept;

} // namespace platform

# Sourced by scripts/test.sh before the tests of the sanitizer build run.
# Every finding fails the test: the program reports it and ends with a non-zero exit (undefined
# behaviour stops it at once, as the build compiles it without recovery).
# Leaks are not checked here. GCC 12's leak checker crashes in its stop-the-world tracer
# ("Tracer caught signal 11") in processes whose threads hold dynamic thread-local storage, which
# the window's tests (Qt) and the embedded engine's threads do, some runs and not others; told not
# to scan thread-local storage it reports the system libraries' TLS-held allocations (glib, the
# dynamic loader) as leaks instead. Neither is a verdict on our code, so the pass keeps to what it
# can say reliably: address errors and undefined behaviour.
# No strict_string_checks: strndup on a buffer without a terminator within its length is legal
# (the X keyboard library does it when the window tests start on a real X server).
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

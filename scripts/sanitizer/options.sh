# Sourced by scripts/test.sh before the tests of the sanitizer build run.
# Every finding fails the test: the program reports it and ends with a non-zero exit (undefined
# behaviour stops it at once, as the build compiles it without recovery).
# No leak suppressions: the Firebird client library and its embedded engine, which run inside the
# test processes, allocate from their own memory pools, and Qt's offscreen platform leaves nothing
# behind at exit, so the leak checker reports nothing of theirs. A leak of ours (an allocation
# lost in the data layer, tried on purpose) is reported with its stack and fails the test.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Sourced by scripts/test.sh before the tests of the sanitizer build run.
_sanitizer_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Every finding fails the test: the program stops with a non-zero exit on the first one.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$_sanitizer_dir/lsan.supp:print_suppressions=0
unset _sanitizer_dir

#!/usr/bin/env bash
# Fails, listing the differences, when a C++ file of the repository is not formatted with the
# project's .clang-format (clang-format 14, the version the files are formatted with), and when
# an #include goes through ".." (scripts/check-includes.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
    echo "check-format: clang-format-14 is missing (Debian package clang-format-14)" >&2
    exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else # an exported copy of the sources
    mapfile -t files < <(find src tools tests -name '*.cpp' -o -name '*.h' | sort)
fi
failed=0
for file in "${files[@]}"; do
    [ -f "$file" ] || continue # deleted in the working tree
    if ! "$format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" \
        "$file" -; then
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "check-format: the files above differ from their formatted form; run" \
        "clang-format-14 -i on them" >&2
else
    echo "check-format: ${#files[@]} files formatted" >&2
fi
scripts/check-includes.sh || failed=1
exit "$failed"

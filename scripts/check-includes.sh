#!/usr/bin/env bash
# Fails, naming file and line, when an #include of a C++ file names a path through "..". Headers
# are included by their layer's folder ("engine/DuplicateReport.h") or, beside the including
# file, by their name: a relative path such as "../engine/DuplicateReport.h" would reach past the
# layers, since a quoted include is first looked for beside the file that includes it.
# Checks the files given, or every C++ file of src/, tools/ and tests/.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 0 ]; then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
        'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h')
else # an exported copy of the sources
    mapfile -t files < <(find src tools tests -name '*.cpp' -o -name '*.h' | sort)
fi

# Any spelling: spaces or tabs around "#", #include_next, quotes or angle brackets, "/" or "\"
# between the parts, ".." at the start, inside or at the end of the path.
directive='^[[:space:]]*#[[:space:]]*include(_next)?[[:space:]]*'
through_parent='[<"]([^>"]*[/\\])?\.\.([/\\][^>"]*)?[>"]'
found=0
for file in "${files[@]}"; do
    [ -f "$file" ] || continue # deleted in the working tree
    while IFS=: read -r line text; do
        echo "$file:$line: an #include through \"..\": $text" >&2
        found=1
    done < <(grep -nE "$directive$through_parent" "$file" || true)
done
if [ "$found" -ne 0 ]; then
    echo "check-includes: include a header by its layer's folder (\"engine/DuplicateReport.h\")" \
        "or, beside the file, by its name; never through \"..\"" >&2
    exit 1
fi
echo "check-includes: no #include through \"..\" in ${#files[@]} files" >&2

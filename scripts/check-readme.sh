#!/usr/bin/env bash
# Runs the README's commands that are meant to be run on the demo's shop, as printed: every code
# block that follows the line "<!-- runs after the demo -->" (an indented block or a fenced one),
# in the README's order, in one shell from the checkout's top folder, on a fresh demo/ that
# scripts/demo.sh makes first (headless). A command that fails ends the check with its block's
# line in the README and the command. HOME is a fresh temporary folder, so that a block's
# "~/shop-settings" does not land in the caller's home.
# VELLICOR_README_NO_DEMO=1 leaves out the demo run (demo/ must be fresh from scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
readme=$root/README.md
marker='<!-- runs after the demo -->'

# The marked blocks as "BLOCK<TAB>LINE<TAB>COMMAND" lines: BLOCK is the README line of the block's
# marker and LINE the line where the command starts;
# a command continued with a trailing backslash is joined with its next line.
marked_commands() {
    awk -v marker="$marker" '
        function emit(text) {
            if (pending != "") { text = pending text; pending = "" }
            if (text ~ /\\$/) { pending = substr(text, 1, length(text) - 1); return }
            if (text ~ /^[ \t]*(#|$)/) return
            print block "\t" start "\t" text
        }
        $0 == marker { state = "before"; blocks++; block = NR + 1; next }
        state == "before" && /^[ \t]*$/ { next }
        state == "before" && /^```/ { state = "fenced"; next }
        state == "before" && /^    / { state = "indented" }
        state == "before" { printf "README.md:%d: the marked block is no code block\n", NR > "/dev/stderr"; exit 1 }
        state == "fenced" && /^```/ { state = ""; next }
        state == "fenced" { if (pending == "") start = NR; emit($0); next }
        state == "indented" && /^    / { if (pending == "") start = NR; emit(substr($0, 5)); next }
        state == "indented" && /^[ \t]*$/ { next }
        state == "indented" { state = "" }
        END { if (blocks == 0) { print "README.md: no block is marked " marker > "/dev/stderr"; exit 1 } }
    ' "$readme"
}

commands=$(marked_commands)

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

if [ "${VELLICOR_README_NO_DEMO:-0}" != 1 ]; then
    echo "== a fresh demo (scripts/demo.sh, headless)" >&2
    if ! env -u DISPLAY -u WAYLAND_DISPLAY ./scripts/demo.sh >"$home/demo.log" 2>&1; then
        tail -n 40 "$home/demo.log" >&2
        echo "README check failed: scripts/demo.sh did not succeed (above)." >&2
        exit 1
    fi
fi

# One shell for all blocks, so that a block's export holds for the next, as for a reader typing
# them in order. Each command runs through eval exactly as printed.
runner=$(mktemp -p "$home")
# shellcheck disable=SC2016 # the runner's own "$1" and "$?", expanded when it runs
{
    echo 'set -uo pipefail'
    echo 'cd "$1"'
    while IFS=$'\t' read -r block line command; do
        printf 'echo %q\n' "\$ $command"
        printf 'eval %q || { status=$?; echo %q "$status" >&2; exit 1; }\n' "$command" \
            "README.md:$line (the block marked at line $block): \$ $command -- failed with exit code"
    done <<<"$commands"
} >"$runner"

count=$(wc -l <<<"$commands")
echo "== $count commands of the README's marked blocks" >&2
log=$home/commands.log
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u XDG_STATE_HOME \
    -u VELLICOR_REGISTRY_DIR HOME="$home" bash "$runner" "$root" >"$log" 2>&1; then
    echo "The commands' output, last lines:" >&2
    tail -n 40 "$log" >&2
    echo "README check failed: a command of README.md, as printed, did not succeed (above)." >&2
    exit 1
fi
echo "README check passed: $count commands ran as printed." >&2

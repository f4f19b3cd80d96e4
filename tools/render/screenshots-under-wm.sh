#!/bin/sh
# Renders the program's windows on a private X display run by openbox, as someone on an X11
# desktop sees them (frames included):
#   tools/render/screenshots-under-wm.sh <build folder> <output folder> [scene ...]
# Xvfb and openbox are started here and stopped by their pids when the rendering is done.
set -eu
build=$1
out=$2
shift 2
. "$(dirname "$0")/private-display.sh"

server=
wm=
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null || true
    kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
start_private_display

tries=0
until xprop -root >/dev/null 2>&1; do
    tries=$((tries + 1)); [ $tries -lt 300 ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1)); [ $tries -lt 300 ] || { echo "openbox did not start" >&2; exit 1; }
    sleep 0.1
done

QT_QPA_PLATFORM=xcb "$build/tools/render/vellicor-render" "$out" "$@"

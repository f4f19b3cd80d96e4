#!/bin/sh
# Pictures of the Win32 windows under Wine, one PNG per scene, as the Windows build draws them
# (Wine leaves the frame to a window manager, so without one the pictures show the client area):
#   tools/render/screenshots-windows.sh <Windows build folder> <output folder> [scene ...]
# Uses DISPLAY and WINEPREFIX when set; otherwise starts a private Xvfb (stopped by its pid at the
# end) and uses the prefix beside the build (scripts/test-windows.sh makes it).
set -eu
build=$1
out=$2
shift 2
. "$(dirname "$0")/private-display.sh"
[ $# -gt 0 ] || set -- main-window main-window-running info-dialog error-dialog question-dialog \
    warnings
mkdir -p "$out"
render=$build/tools/render/vellicor-render-win32.exe
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX=${WINEPREFIX:-$(realpath "$build/../wineprefix")}
export WINEDEBUG=${WINEDEBUG:--all}

server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
if [ -z "${DISPLAY:-}" ]; then
    start_private_display
    sleep 1
fi

for scene in "$@"; do
    "$wine" "$render" "$scene" &
    pid=$!
    case $scene in
    warnings) title=Warnings ;;
    *) title=Vellicor ;;
    esac
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
    sleep 2 # let the window paint
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$scene-win32.png"
    echo "$out/$scene-win32.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done

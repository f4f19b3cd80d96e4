#!/bin/sh
# Pictures of the Win32 windows under Wine, one PNG per scene, as the Windows build draws them
# (Wine leaves the frame to a window manager, so without one the pictures show the client area):
#   tools/render/screenshots-windows.sh <Windows build folder> <output folder> [scene ...]
# Uses DISPLAY and WINEPREFIX when set; otherwise starts a private Xvfb (stopped by its pid at the
# end) and uses the prefix beside the build (scripts/test-windows.sh makes it; Wine makes it on
# first use otherwise).
# The scenes of a real run (main-window-waiting, warnings, error-dialog-failed-run) make the sample
# shop on a Firebird server and convert it through Firebird's Windows client library: the server named by
# VELLICOR_TEST_SERVER and VELLICOR_TEST_SERVER_FOLDER, else a private one started here from the
# Linux build (VELLICOR_BUILD_DIR, default build: its vellicor-test-server) and stopped by its pid;
# the library named by VELLICOR_FBCLIENT (a Windows path), else the one
# scripts/build-fbclient-windows.sh builds (cached after its first run).
set -eu
build=$1
out=$2
shift 2
here=$(dirname "$0")
repo=$(realpath "$here/../..")
. "$here/private-display.sh"
[ $# -gt 0 ] || set -- main-window main-window-running main-window-waiting info-dialog \
    error-dialog error-dialog-failed-run question-dialog warnings
mkdir -p "$out"
render=$build/tools/render/vellicor-render-win32.exe
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX=${WINEPREFIX:-$(realpath -m "$build/../wineprefix")}
export WINEDEBUG=${WINEDEBUG:--all}

server=
db_server=
db_env=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    if [ -n "$db_server" ]; then
        kill "$db_server" 2>/dev/null || true
        wait "$db_server" 2>/dev/null || true
    fi
    [ -n "$db_env" ] && rm -f "$db_env"
    return 0
}
trap cleanup EXIT INT TERM
if [ -z "${DISPLAY:-}" ]; then
    start_private_display
    sleep 1
fi

# A Firebird server and the Windows client library, for the scenes of a real run.
real_runs=
for scene in "$@"; do
    case $scene in main-window-waiting | warnings | error-dialog-failed-run) real_runs=1 ;; esac
done
if [ -n "$real_runs" ] && [ -z "${VELLICOR_TEST_SERVER:-}" ]; then
    # This run's own login: the server and the programs take ISC_USER and ISC_PASSWORD.
    export ISC_USER=${ISC_USER:-SYSDBA}
    export ISC_PASSWORD=${ISC_PASSWORD:-$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')}
    test_server=$(realpath -m "${VELLICOR_BUILD_DIR:-$repo/build}")/tools/testserver/vellicor-test-server
    db_env=$(mktemp)
    "$test_server" >"$db_env" &
    db_server=$!
    tries=0
    until grep -q '^VELLICOR_TEST_SERVER_PID=' "$db_env"; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 "$db_server" 2>/dev/null; then
            echo "The Firebird server did not start ($test_server)." >&2
            exit 1
        fi
        sleep 0.1
    done
    VELLICOR_TEST_SERVER=$(sed -n 's/^VELLICOR_TEST_SERVER=//p' "$db_env")
    VELLICOR_TEST_SERVER_FOLDER=$(sed -n 's/^VELLICOR_TEST_SERVER_FOLDER=//p' "$db_env")
fi
if [ -n "$real_runs" ] && [ -z "${VELLICOR_FBCLIENT:-}" ]; then
    fbclient=$("$repo/scripts/build-fbclient-windows.sh" "$(realpath -m "$build/../fbclient")")
    VELLICOR_FBCLIENT=$("$wine" winepath -w "$fbclient/x86_64/fbclient.dll" 2>/dev/null)
    export VELLICOR_FBCLIENT
fi

for scene in "$@"; do
    store=
    case $scene in
    main-window-waiting | warnings | error-dialog-failed-run)
        store="$VELLICOR_TEST_SERVER:$VELLICOR_TEST_SERVER_FOLDER/render-$scene-$$.fdb"
        ;;
    esac
    "$wine" "$render" "$scene" $store &
    pid=$!
    case $scene in
    warnings) title=Warnings ;;
    *) title=Vellicor ;;
    esac
    window=$(timeout 120 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
    sleep 2 # let the window paint
    # The run waits for the held row: a few seconds of it counted.
    if [ "$scene" = main-window-waiting ]; then sleep 1; fi
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$scene-win32.png"
    echo "$out/$scene-win32.png"
    if [ -n "$store" ]; then
        # Closed as the operator closes it, so that the scene drops its store; a private
        # server's folder goes with the server in any case.
        xdotool key --window "$window" Escape 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done

# Sourced by the screenshot scripts. start_private_display starts Xvfb on a display number nobody
# uses, exports DISPLAY for it and leaves the server's pid in `server` for the caller to stop.
start_private_display() {
    n=$((300 + $$ % 500))
    while [ -e "/tmp/.X$n-lock" ] || grep -aq "@/tmp/.X11-unix/X$n\$" /proc/net/unix; do
        n=$((n + 1))
    done
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    server=$!
    export DISPLAY=":$n"
}

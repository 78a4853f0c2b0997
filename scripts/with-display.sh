#!/bin/bash
# Runs a command with an X display: the one already set, or a private Xvfb for the
# length of the command (CI has no display; the dialogs under Wine need one).
#   with-display.sh command [args...]
set -euo pipefail

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
if ! command -v Xvfb >/dev/null; then
    echo "with-display.sh: no DISPLAY and no Xvfb (Debian package xvfb)" >&2
    exit 1
fi

# A free display number from :90 on; another Xvfb may take the same one at the
# same moment, so a start that fails moves on to the next number.
start_xvfb() {
    Xvfb ":$1" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$1" ] && kill -0 "$xvfb_pid" 2>/dev/null && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    return 1
}

xvfb_pid=
trap '[ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }' EXIT
number=90
until [ ! -e "/tmp/.X${number}-lock" ] && start_xvfb "$number"; do
    number=$((number + 1))
    if [ "$number" -gt 140 ]; then
        echo "with-display.sh: could not start Xvfb" >&2
        exit 1
    fi
done
export DISPLAY=":$number"

status=0
"$@" || status=$?
exit $status

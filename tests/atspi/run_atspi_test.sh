#!/usr/bin/env bash
# The main window read through AT-SPI: Xvfb on a display of its own choosing, a D-Bus session with the
# accessibility bus, the stand-in service, and the window against it; then read_list.py works the window.
# Every process started here is ended on the way out, whatever happened.
# usage: run_atspi_test.sh SERVICE DATA_FILE WINDOW_PROGRAM
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

# Polls until the command succeeds, for at most the given tenths of a second.
wait_until() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

file_has_line() {
    grep -q "$2" "$1" 2>/dev/null
}

# The part inside the D-Bus session, which dbus-run-session ends when this returns.
pids=()
stop_all() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}

in_session() {
    local service=$1 data=$2 window=$3
    trap stop_all EXIT

    # Qt joins the accessibility bus only if it is up when the window starts; asking its address starts it.
    dbus-send --session --print-reply --reply-timeout=10000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null

    "$service" --port 0 --data "$data" >"$SCRATCH/service.log" 2>&1 &
    pids+=($!)
    if ! wait_until 100 file_has_line "$SCRATCH/service.log" "listening on http://127.0.0.1:"; then
        echo "FAIL: the stand-in service did not come up:" >&2
        cat "$SCRATCH/service.log" >&2
        return 1
    fi
    local url
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$SCRATCH/service.log" | head -n 1)

    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" "$url" >"$SCRATCH/window.log" 2>&1 &
    local window_pid=$!
    pids+=("$window_pid")

    local status=0
    timeout 120 /usr/bin/python3 "$here/read_list.py" --application "$(basename "$window")" --data "$data" \
        北京 北京 东城区 || status=$?
    if ! kill -0 "$window_pid" 2>/dev/null; then
        echo "FAIL: the window is gone before the end of the test" >&2
        status=1
    fi
    if [ "$status" -ne 0 ]; then
        echo "--- window's output:" >&2
        cat "$SCRATCH/window.log" >&2
    fi
    return "$status"
}

if [ "${1:-}" = --in-session ]; then
    shift
    in_session "$@"
    exit
fi

if [ $# -ne 3 ]; then
    echo "usage: $0 SERVICE DATA_FILE WINDOW_PROGRAM" >&2
    exit 2
fi

SCRATCH=$(mktemp -d)
export SCRATCH
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$SCRATCH"
}
trap cleanup EXIT

# Xvfb picks a free display itself and names it once it takes connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$SCRATCH/display" >"$SCRATCH/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! wait_until 100 file_has_line "$SCRATCH/display" '^[0-9][0-9]*$'; then
    echo "FAIL: Xvfb did not start:" >&2
    cat "$SCRATCH/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(cat "$SCRATCH/display")"
# The accessibility bus puts its socket under the runtime folder: one of this run's own.
export XDG_RUNTIME_DIR=$SCRATCH/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

dbus-run-session -- "$0" --in-session "$@"

#!/usr/bin/env bash
# The main window read through AT-SPI: Xvfb on a display of its own choosing, a D-Bus session with the
# accessibility bus, the bundled service, and the window against it; then read_list.py works the window.
# Every process started here is ended on the way out, whatever happened.
# usage: run_atspi_test.sh SERVICE DATA_FILE WINDOW_PROGRAM
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/headless.sh"

# The part inside the D-Bus session, which dbus-run-session ends when this returns.
in_session() {
    local service=$1 data=$2 window=$3
    trap stop_started EXIT

    # Qt joins the accessibility bus only if it is up when the window starts; asking its address starts it.
    dbus-send --session --print-reply --reply-timeout=10000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null

    start_service "$SCRATCH" "$service" --port 0 --data "$data"

    # Under AddressSanitizer: libxkbcommon-x11 strndup()s atom names that are not NUL-terminated, which is
    # sound C but trips the strict string checks of the sanitized suite; they stay on for everything else.
    ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}strict_string_checks=0" \
        QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$window" "$service_url" >"$SCRATCH/window.log" 2>&1 &
    local window_pid=$!
    started_pids+=("$window_pid")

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

make_scratch
export SCRATCH=$scratch

start_xvfb "$SCRATCH"
# The accessibility bus puts its socket under the runtime folder: one of this run's own.
use_own_runtime_dir "$SCRATCH"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

dbus-run-session -- "$0" --in-session "$@"

#!/usr/bin/env bash
# Makes the README's pictures of both windows anew: under Xvfb, the main window against the stand-in
# service lists the first page of a query typed into its boxes, then "bug反馈" opens the feedback window.
# Writes docs/main_window.png and docs/feedback_window.png.
set -euo pipefail
source "$(dirname "$0")/prepare.sh"

install_packages "${PACKAGES[@]}"
configure_and_build "$BUILD_DIR"

scratch=$(mktemp -d)
pids=()
# Ends the processes in the reverse order of their start: the window before its display.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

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

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
pids+=($!)
wait_until 100 file_has_line "$scratch/display" '^[0-9][0-9]*$' || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$BUILD_DIR/service/postcode-service" --port 0 >"$scratch/service.log" 2>&1 &
pids+=($!)
wait_until 100 file_has_line "$scratch/service.log" "listening on http://127.0.0.1:" ||
    { echo "the stand-in service did not start" >&2; exit 1; }
service_url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$scratch/service.log" | head -n 1)

# The program itself asks the address it was built with; this one takes it from its command line.
"$BUILD_DIR/tests/window_at_service" "$service_url" &
pids+=($!)
main_window=$(xdotool search --sync --onlyvisible --name '栎舟')

# Clicks at a place in the main window's client area and waits for the click to be handled.
click_at() {
    xdotool mousemove --window "$main_window" "$1" "$2" click 1
    sleep 0.2
}

type_into_box() {
    click_at "$1" "$2"
    xdotool key --window "$main_window" ctrl+a
    xdotool type --window "$main_window" --delay 50 "$3"
}

type_into_box 468 76 北京
type_into_box 468 118 北京
type_into_box 468 166 东城区
click_at 468 224
# The query takes milliseconds against the local stand-in; give the window time to show it.
sleep 2
import -window "$main_window" "$PROJECT_DIR/docs/main_window.png"

click_at 472 32
feedback_window=$(xdotool search --sync --onlyvisible --name '联系客服')
sleep 1
import -window "$feedback_window" "$PROJECT_DIR/docs/feedback_window.png"
echo "Wrote docs/main_window.png and docs/feedback_window.png"

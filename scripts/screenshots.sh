#!/usr/bin/env bash
# Makes the README's pictures of both windows anew: under Xvfb, the main window against the stand-in
# service lists the first page of a query typed into its boxes, then "bug反馈" opens the feedback window.
# Writes docs/main_window.png and docs/feedback_window.png.
set -euo pipefail
source "$(dirname "$0")/prepare.sh"
source "$PROJECT_DIR/scripts/headless.sh"

install_packages "${PACKAGES[@]}"
configure_and_build "$BUILD_DIR"

make_scratch

start_xvfb "$scratch"
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
start_stand_in "$scratch" "$BUILD_DIR/service/postcode-service" --port 0

# The program itself asks the address it was built with; this one takes it from its command line.
"$BUILD_DIR/tests/window_at_service" "$service_url" &
started_pids+=($!)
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

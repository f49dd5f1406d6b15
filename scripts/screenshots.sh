#!/usr/bin/env bash
# Makes the README's pictures of both windows anew: under Xvfb, the main window against the bundled
# service lists the first page of a query in its boxes, then "bug反馈" opens the feedback window.
# Writes docs/main_window.png and docs/feedback_window.png.
set -euo pipefail
source "$(dirname "$0")/prepare.sh"
source "$PROJECT_DIR/scripts/headless.sh"

# The window it shoots is the test suite's window_at_service.
install_packages "${BUILD_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" libgtest-dev xdotool
configure_and_build "$BUILD_DIR" -DBUILD_TESTING=ON

make_scratch

start_xvfb "$scratch"
use_own_runtime_dir "$scratch"
start_service "$scratch" "$BUILD_DIR/bin/postcode-service" --port 0

# The program itself asks the address it was built with; this one takes it from its command line, and the
# query too: it types it into the boxes and presses "GET".
"$BUILD_DIR/tests/window_at_service" "$service_url" 北京 北京 东城区 &
started_pids+=($!)
main_window=$(xdotool search --sync --onlyvisible --name '栎舟')
# The query takes milliseconds against the local service; give the window time to show it.
sleep 2
import -window "$main_window" "$PROJECT_DIR/docs/main_window.png"

xdotool mousemove --window "$main_window" 472 32 click 1
feedback_window=$(xdotool search --sync --onlyvisible --name '联系客服')
sleep 1
import -window "$feedback_window" "$PROJECT_DIR/docs/feedback_window.png"
echo "Wrote docs/main_window.png and docs/feedback_window.png"

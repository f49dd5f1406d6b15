#!/usr/bin/env bash
# Installs what is missing, builds, and opens the main window (under Xvfb when there is no display) the way
# the menu entry does: through the launcher, which brings the bundled service up when nothing answers.
set -euo pipefail
source "$(dirname "$0")/scripts/prepare.sh"
source "$PROJECT_DIR/scripts/headless.sh"

install_packages "${BUILD_PACKAGES[@]}"
[ -n "${DISPLAY:-}" ] || install_packages "${HEADLESS_PACKAGES[@]}"
configure_and_build "$BUILD_DIR" -DBUILD_TESTING=OFF

make_scratch

headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    start_xvfb "$scratch"
    echo "No display found: Xvfb runs on $DISPLAY"
    [ -n "${XDG_RUNTIME_DIR:-}" ] || use_own_runtime_dir "$scratch"
fi

# The launcher serves the program's built-in address on 127.0.0.1 and then becomes the window; a program
# built to ask another address opens its window on that one alone.
service_url=$(sed -n 's/^POSTCODE_SERVICE_URL:STRING=//p' "$BUILD_DIR/CMakeCache.txt")
if [[ "$service_url" =~ ^http://127\.0\.0\.1:[0-9]+/?$ ]]; then
    "$BUILD_DIR/bin/postcode-lookup-launcher" &
    echo "The window asks the bundled postcode service at $service_url, started when nothing answers there."
else
    "$BUILD_DIR/bin/postcode-lookup" &
    echo "The window asks the postcode service at $service_url."
fi
app_pid=$!
started_pids+=($app_pid)

if [ "$headless" -eq 1 ]; then
    window_id=
    for _ in $(seq 100); do
        window_id=$(xwininfo -root -tree 2>/dev/null | awk '/栎舟/ {print $1; exit}')
        [ -n "$window_id" ] && break
        sleep 0.1
    done
    sleep 1
    import -window "${window_id:-root}" "$BUILD_DIR/screenshot.png"
    echo "The window is open on the virtual display; a screenshot is in $BUILD_DIR/screenshot.png"
    if [ ! -t 0 ]; then
        exit 0
    fi
    echo "Press Ctrl+C to close it."
fi
wait "$app_pid"

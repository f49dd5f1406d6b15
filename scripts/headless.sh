# Sourced by the scripts that drive the program on a display of their own: Xvfb, the bundled service, and
# the processes they start, ended in the reverse order of their start.

started_pids=()

stop_started() {
    local i
    for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
        kill "${started_pids[i]}" 2>/dev/null || true
        wait "${started_pids[i]}" 2>/dev/null || true
    done
    started_pids=()
}

# Makes a scratch folder for this run and sets scratch; on exit, what was started ends and the folder goes.
make_scratch() {
    scratch=$(mktemp -d)
    trap 'stop_started; rm -rf "$scratch"' EXIT
}

# Gives the programs started from here a runtime folder of their own in the scratch folder, where Qt and
# the accessibility bus keep their sockets. usage: use_own_runtime_dir SCRATCH_DIR
use_own_runtime_dir() {
    export XDG_RUNTIME_DIR=$1/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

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

# Starts Xvfb on a display it picks itself and exports DISPLAY. usage: start_xvfb SCRATCH_DIR
start_xvfb() {
    local scratch=$1
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
    started_pids+=($!)
    if ! wait_until 100 file_has_line "$scratch/display" '^[0-9][0-9]*$'; then
        echo "Xvfb did not start:" >&2
        cat "$scratch/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n 1 "$scratch/display")"
}

# Starts the bundled service and sets service_url once it listens.
# usage: start_service SCRATCH_DIR SERVICE_PROGRAM [--port N] [--data FILE] [--log FILE]
start_service() {
    local scratch=$1 service=$2
    shift 2
    "$service" "$@" >"$scratch/service.log" 2>&1 &
    started_pids+=($!)
    if ! wait_until 100 file_has_line "$scratch/service.log" "^listening on http://127.0.0.1:"; then
        echo "The bundled service did not start:" >&2
        cat "$scratch/service.log" >&2
        return 1
    fi
    service_url=$(sed -n 's/^listening on //p' "$scratch/service.log" | head -n 1)
}

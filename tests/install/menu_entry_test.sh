#!/usr/bin/env bash
# The installed menu entry as a desktop runs it, with nothing listening on the program's address: its
# command brings the bundled service up and opens the window, which lists real codes through AT-SPI; a
# second window shares the one service and keeps it when the first closes; the service ends soon after the
# last window; a port held by another program gives a message and starts nothing.
# usage: menu_entry_test.sh ROOT SCRATCH_DIR PORT [--own-network]
#   ROOT: the unpacked package; --own-network: run in a network namespace of its own (as root), so that
#   the port is free whatever this machine runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/headless.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The part inside the D-Bus session, which dbus-run-session ends when this returns.
in_session() {
    local root=$1 scratch=$2 port=$3
    trap stop_started EXIT
    dbus-send --session --print-reply --reply-timeout=10000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null

    local entry=$root/usr/share/applications/org.example.PostcodeLookup.desktop
    local data=$root/usr/share/postcode-lookup/post_offices.tsv
    local command
    command=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[a-zA-Z]//g')
    [ -n "$command" ] || fail "the menu entry has no command"
    export PATH=$root/usr/bin:$PATH QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

    services() {
        pgrep -fc -- "--while-used $XDG_RUNTIME_DIR/" || true
    }
    launch() {
        $command >"$scratch/$1.out" 2>&1 &
        started_pids+=($!)
        launched=$!
    }
    read_window() {
        timeout 120 /usr/bin/python3 "$here/../atspi/read_list.py" --application postcode-lookup --data "$data" \
            北京 北京 东城区 || fail "window $1 did not list the real codes: $(cat "$scratch/$1.out")"
    }
    # A child that has ended stays a zombie until waited for, and kill -0 still finds it.
    has_ended() {
        [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]
    }
    ended_within() {
        wait_until "$1" has_ended "$2"
    }
    services_are() {
        [ "$(services)" -eq "$1" ]
    }
    windows_are() {
        [ "$(xdotool search --onlyvisible --name 栎舟 2>/dev/null | wc -l)" -eq "$1" ]
    }
    message_box() {
        box=$(xdotool search --onlyvisible --name "^邮编查询$" 2>/dev/null | head -n1)
        [ -n "$box" ]
    }
    port_answers() {
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
    }

    [ "$(services)" -eq 0 ] || fail "a service runs before the test"
    launch first
    local first=$launched
    read_window first
    [ "$(services)" -eq 1 ] || fail "the first window runs with $(services) services"

    launch second
    local second=$launched
    wait_until 100 windows_are 2 ||
        fail "the second window did not open: $(cat "$scratch/second.out")"
    [ "$(services)" -eq 1 ] || fail "the second window brought the count of services to $(services)"

    kill "$first"
    ended_within 50 "$first" || fail "the first window did not close"
    sleep 2
    [ "$(services)" -eq 1 ] || fail "closing the first window left $(services) services"
    read_window second

    kill "$second"
    ended_within 50 "$second" || fail "the second window did not close"
    wait_until 50 services_are 0 || fail "the service outlived the last window by 5 s"
    echo "The service ended with the last window"

    # Another program on the port: a message that says so, and no service. It shares the port the way the
    # service binds it, so that the service's last connections, still waiting out their close, let it in.
    python3 -c '
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(5)
while True:
    connection, _ = server.accept()
    connection.recv(65536)
    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nnot a postcode service\n")
    connection.close()
' "$port" >"$scratch/other.out" 2>&1 &
    started_pids+=($!)
    wait_until 100 port_answers || fail "the other program did not listen"
    launch blocked
    local blocked=$launched
    local box=
    wait_until 100 message_box ||
        fail "no message box about the taken port: $(cat "$scratch/blocked.out")"
    grep -q "127.0.0.1:$port 已被另一个程序占用" "$scratch/blocked.out" ||
        fail "the message does not say the port is taken: $(cat "$scratch/blocked.out")"
    [ "$(services)" -eq 0 ] || fail "a service was started although the port is taken"
    # Without a window manager, keys go to the window under the pointer.
    xdotool mousemove --window "$box" 20 20 key Return
    ended_within 50 "$blocked" || fail "the message box did not close with Return"
    local status=0
    wait "$blocked" || status=$?
    [ "$status" -ne 0 ] || fail "the launcher reported success although the service could not start"
    echo "PASS"
}

case "${1:-}" in
--in-session)
    shift
    in_session "$@"
    exit
    ;;
esac

[ $# -ge 3 ] || {
    echo "usage: $0 ROOT SCRATCH_DIR PORT [--own-network]" >&2
    exit 2
}
root=$1 scratch=$2 port=$3
if [ "${4:-}" = --own-network ]; then
    ip link set lo up
fi
trap stop_started EXIT
start_xvfb "$scratch" || fail "Xvfb did not start"
use_own_runtime_dir "$scratch"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
dbus-run-session -- "$0" --in-session "$root" "$scratch" "$port"

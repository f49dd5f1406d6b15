#!/usr/bin/env bash
# The installed menu entry as a desktop runs it, with nothing listening on the program's address: its
# command brings the bundled service up and opens the window, which lists real codes through AT-SPI; a
# second window shares the one service and keeps it when the first closes; the service ends soon after the
# last window; a port held by another program gives a message and starts nothing, and so does one that
# trickles a byte a second, within 5 s; eight launchers at once start one service, which ends with the
# last of their windows; a service whose connections are all held still answers a launcher; a service
# killed under an open window is started again and its death logged; a deleted lock file does not end the
# service under a newer window; another user's program on the port gets a message, not this user's
# queries, and cannot read them from this user's service; a log that cannot be written is said; and each
# fault of the lock's folder or file gives either a window with a working service or a message that names
# the cause.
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

    # Services with their lock in this test's folders, in the runtime folder or the private one.
    services() {
        pgrep -fc -- "--while-used $scratch/" || true
    }
    # usage: launch NAME [VARIABLE=VALUE...]: the menu entry's command, in this environment changed so
    launch() {
        local name=$1
        shift
        env "$@" $command >"$scratch/$name.out" 2>&1 &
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
    # The service on the port lists 北京 北京 东城区: a full page of its codes.
    service_answers() {
        python3 -c '
import re, sys, urllib.request
url = "http://127.0.0.1:%s/postcode/s?q=&pn=1&prov=%%E5%%8C%%97%%E4%%BA%%AC&city=%%E5%%8C%%97%%E4%%BA%%AC&county=%%E4%%B8%%9C%%E5%%9F%%8E%%E5%%8C%%BA" % sys.argv[1]
page = urllib.request.urlopen(url, timeout=5).read().decode()
sys.exit(0 if len(re.findall(r">10\d{4}</a></span><p>", page)) == 20 else 1)
' "$port" 2>/dev/null
    }
    # usage: working_window NAME: the launcher started as NAME opens its window on a service that works
    # and stays while the window is open, and ends with it.
    working_window() {
        local name=$1 pid=$launched
        wait_until 200 windows_are 1 || fail "$name: no window: $(cat "$scratch/$name.out")"
        service_answers || fail "$name: the window opened without a working service: $(cat "$scratch/$name.out")"
        sleep 1.5
        service_answers && services_are 1 || fail "$name: the service went away under the open window"
        kill "$pid"
        ended_within 50 "$pid" || fail "$name: the window did not close"
        wait_until 50 services_are 0 || fail "$name: the service outlived the window by 5 s"
        echo "$name: a window with a working service"
    }
    # usage: message_naming NAME TEXT: the launcher started as NAME gives a message box and no window,
    # its text holding TEXT, and starts no service.
    message_naming() {
        local name=$1 text=$2 pid=$launched
        wait_until 200 message_box || fail "$name: no message box: $(cat "$scratch/$name.out")"
        grep -qF -- "$text" "$scratch/$name.out" || fail "$name: the message does not say \"$text\": $(cat "$scratch/$name.out")"
        windows_are 0 || fail "$name: a window opened beside the message"
        [ "$(services)" -eq 0 ] || fail "$name: a service was started"
        # Without a window manager, keys go to the window under the pointer.
        xdotool mousemove --window "$box" 20 20 key Return
        ended_within 50 "$pid" || fail "$name: the message box did not close with Return"
        local status=0
        wait "$pid" || status=$?
        [ "$status" -ne 0 ] || fail "$name: the launcher reported success with a message"
        echo "$name: the message names the cause"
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

    # Eight launchers at once: one service between them, on the one port, which ends with the last window.
    # The log is appended to, each line with the service's process.
    local log=$XDG_RUNTIME_DIR/postcode-lookup-$port-service.log
    echo "a line from before" >>"$log"
    local racers=() i
    for i in 1 2 3 4 5 6 7 8; do
        launch "racer$i"
        racers+=("$launched")
    done
    wait_until 600 windows_are 8 || fail "eight launchers did not open eight windows: $(cat "$scratch"/racer*.out)"
    [ "$(services)" -eq 1 ] || fail "eight launchers at once started $(services) services"
    [ "$(ss -Hltn "sport = :$port" | wc -l)" -eq 1 ] || fail "more than one program listens on the port"
    service_answers || fail "the racers' service does not answer"
    grep -qx "a line from before" "$log" || fail "a service's start truncated the log"
    if grep -vx "a line from before" "$log" | grep -qv '^postcode-service\[[0-9]*\]: '; then
        fail "a line of the log does not name its process: $(cat "$log")"
    fi
    for i in 0 1 2 3 4 5 6; do
        kill "${racers[i]}"
        ended_within 50 "${racers[i]}" || fail "racer $((i + 1)) did not close"
    done
    sleep 1.5
    services_are 1 && service_answers || fail "the service did not stay with the last of the racers' windows"
    kill "${racers[7]}"
    ended_within 50 "${racers[7]}" || fail "the last racer did not close"
    wait_until 50 services_are 0 || fail "the service outlived the last racer's window by 5 s"
    echo "Eight launchers at once started one service, which ended with the last window"

    # Connections held open by a client that says nothing wait at the service's front door and hold up
    # nobody: a launcher gets its answer and opens a window, without a message.
    launch held-first
    local held_first=$launched
    wait_until 200 windows_are 1 || fail "no window for the first launcher: $(cat "$scratch/held-first.out")"
    python3 -c '
import socket, sys, time
held = [socket.create_connection(("127.0.0.1", int(sys.argv[1]))) for _ in range(int(sys.argv[2]))]
print("held", flush=True)
time.sleep(60)
' "$port" 400 >"$scratch/holder.out" 2>&1 &
    local holder=$!
    started_pids+=($holder)
    wait_until 100 file_has_line "$scratch/holder.out" "^held" || fail "the connections were not taken"
    launch held-second
    local held_second=$launched
    wait_until 200 windows_are 2 || fail "no window beside the held connections: $(cat "$scratch/held-second.out")"
    ! message_box || fail "a message box beside the window on a service with held connections"
    service_answers || fail "the service did not answer beside the held connections"

    # Another user on this machine cannot read this user's queries: the service closes their connections.
    local stranger_status
    stranger_status=$(setpriv --reuid=65534 --regid=65534 --clear-groups curl -s -m 5 -o /dev/null -w '%{http_code}' \
        "http://127.0.0.1:$port/postcode/s?q=&pn=1&prov=&city=&county=" || true)
    [ "$stranger_status" = 000 ] || fail "another user was answered $stranger_status by this user's service"
    echo "Held connections hold up no window, and another user is not answered"

    # A service killed under the open windows is started again, its death and signal in the log.
    local killed
    killed=$(pgrep -f -- "--while-used $scratch/")
    kill -9 "$killed"
    wait_until 50 service_answers || fail "the killed service was not started again within 5 s"
    grep -q "^postcode-service\[$killed\]: ended by signal 9 (Killed); started again" "$log" ||
        fail "the log does not tell of the killed service: $(tail -n 5 "$log")"
    services_are 1 || fail "$(services) services after the restart"

    # The lock file deleted under the running service: a launcher coming then makes another, and the
    # service stays while its window is open, though the windows of the first file close.
    rm -f "$XDG_RUNTIME_DIR/postcode-lookup-$port.lock"
    launch after-deletion
    local after_deletion=$launched
    wait_until 200 windows_are 3 || fail "no window after the lock was deleted: $(cat "$scratch/after-deletion.out")"
    kill "$holder" "$held_first" "$held_second"
    ended_within 50 "$held_first" && ended_within 50 "$held_second" || fail "the windows did not close"
    sleep 1.5
    service_answers && services_are 1 || fail "the service ended under the window of the newer lock file"
    kill "$after_deletion"
    ended_within 50 "$after_deletion" || fail "the window after the deletion did not close"
    wait_until 50 services_are 0 || fail "the service outlived the last window by 5 s"
    echo "A killed service came back, and a deleted lock file ended no service under a window"

    # Another user's program on the port, a postcode service even: this user's queries do not go there.
    setpriv --reuid=65534 --regid=65534 --clear-groups "$root/usr/bin/postcode-service" --port "$port" \
        >"$scratch/stranger.out" 2>&1 &
    local stranger=$!
    started_pids+=($stranger)
    wait_until 100 port_answers || fail "the other user's service did not listen: $(cat "$scratch/stranger.out")"
    launch strangers-service
    message_naming strangers-service "127.0.0.1:$port 已被用户 65534 的程序占用"
    kill "$stranger"
    wait "$stranger" 2>/dev/null || true

    # A log that cannot be written is said, and the window opens all the same.
    rm -f "$log"
    mkdir "$log"
    launch unwritable-log
    working_window unwritable-log
    grep -qF "the service's log cannot be written: $log" "$scratch/unwritable-log.out" ||
        fail "the launcher did not say that the log cannot be written: $(cat "$scratch/unwritable-log.out")"
    rmdir "$log"

    # The lock's folder and file as a careless or hostile set-up leaves them.
    local private=$scratch/tmp/postcode-lookup-$(id -u)
    mkdir -p "$scratch/tmp" "$scratch/shared"
    chmod 1777 "$scratch/shared"
    launch no-runtime-folder XDG_RUNTIME_DIR="$scratch/absent" TMPDIR="$scratch/tmp"
    working_window no-runtime-folder
    [ "$(stat -c %a "$private")" = 700 ] || fail "the private folder is open to others"
    mkdir -m 500 "$scratch/read-only"
    launch read-only-runtime-folder XDG_RUNTIME_DIR="$scratch/read-only" TMPDIR="$scratch/tmp"
    working_window read-only-runtime-folder
    chmod 777 "$private"
    launch open-private-folder -u XDG_RUNTIME_DIR TMPDIR="$scratch/tmp"
    working_window open-private-folder
    [ "$(stat -c %a "$private")" = 700 ] || fail "the private folder was left open to others"
    # Another user got there first and put a folder where the lock would be: it is refused, said why, and
    # the lock goes into the user's own cache folder.
    mkdir -p "$scratch/shared/postcode-lookup-$(id -u)/postcode-lookup-$port.lock"
    chown -R 65534 "$scratch/shared/postcode-lookup-$(id -u)"
    launch foreign-private-folder -u XDG_RUNTIME_DIR TMPDIR="$scratch/shared" HOME="$scratch/home" \
        XDG_CACHE_HOME=
    working_window foreign-private-folder
    grep -qF "refusing $scratch/shared/postcode-lookup-$(id -u) belongs to user 65534" \
        "$scratch/foreign-private-folder.out" || fail "the planted folder was not refused by name"
    [ -f "$scratch/home/.cache/postcode-lookup/postcode-lookup-$port.lock" ] ||
        fail "the lock did not go into the user's cache folder"
    local lock=$XDG_RUNTIME_DIR/postcode-lookup-$port.lock
    rm -f "$lock"
    mkdir "$lock"
    launch lock-is-a-folder
    message_naming lock-is-a-folder "$lock：Is a directory"
    rmdir "$lock"

    # A service that is ending holds the lock until it is gone; one that takes longer than the launcher
    # used to wait (5 s) must not leave a window behind without a service.
    (
        exec 9>"$lock"
        flock -x 9
        "$root/usr/bin/postcode-service" --port "$port" >"$scratch/ending.log" 2>&1 &
        ending=$!
        sleep 6.5
        kill "$ending"
        wait "$ending" || true
    ) &
    started_pids+=($!)
    wait_until 100 service_answers || fail "the ending service did not start: $(cat "$scratch/ending.log")"
    launch slowly-ending-service
    working_window slowly-ending-service
    (
        exec 9>"$lock"
        flock -x 9
        exec sleep 60
    ) &
    local holder=$!
    started_pids+=($holder)
    launch never-ending-service
    message_naming never-ending-service "$lock"
    grep -qF "正在退出" "$scratch/never-ending-service.out" || fail "the message does not say the service is ending"
    kill "$holder"

    # A program on the port that answers a byte a second: the message within 5 s, and no service.
    python3 -c '
import socket, sys, threading, time
def trickle(connection):
    try:
        while True:
            connection.sendall(b"H")
            time.sleep(1)
    except OSError:
        pass
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(5)
while True:
    connection, _ = server.accept()
    threading.Thread(target=trickle, args=(connection,), daemon=True).start()
' "$port" >"$scratch/trickler.out" 2>&1 &
    local trickler=$!
    started_pids+=($trickler)
    wait_until 100 port_answers || fail "the trickling program did not listen"
    local start=$SECONDS
    launch trickled
    wait_until 100 message_box || fail "no message within 10 s about the trickling program: $(cat "$scratch/trickled.out")"
    [ $((SECONDS - start)) -le 5 ] || fail "the message about the trickling program took $((SECONDS - start)) s"
    message_naming trickled "127.0.0.1:$port 已被另一个程序占用，它在"
    kill "$trickler"
    wait "$trickler" 2>/dev/null || true

    # Another program on the port: a message that says so, and no service. It binds the port as the
    # service does, which the service's last connections, still waiting out their close, allow.
    python3 -c '
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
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
    message_naming blocked "127.0.0.1:$port 已被另一个程序占用"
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

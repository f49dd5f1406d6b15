#!/usr/bin/env python3
"""The bundled service under a hostile local client, measured from an ordinary client beside it.

usage: hostile_service_load.py PORT quiet|drip|costly|heads [--seconds N]
  quiet:  ordinary queries only (the figure to compare with)
  drip:   450 connections that each send their head a byte every 9 s
  costly: 8 of the costliest requests a second, each on a connection of its own
  heads:  heads too large in every part (target, parameters, header lines, one header line), each timed
          from its sending to the first bytes of the answer
Prints the ordinary queries' latencies (median, p99, worst) in ms and the hostile requests' statuses.
"""
import socket
import statistics
import sys
import threading
import time
import urllib.parse

port = int(sys.argv[1])
mode = sys.argv[2]
seconds = float(sys.argv[sys.argv.index("--seconds") + 1]) if "--seconds" in sys.argv else 10
ORDINARY = "/postcode/s?q=&pn=1&prov=%s&city=%s&county=%s" % tuple(
    urllib.parse.quote(x) for x in ("北京", "北京", "东城区"))
COSTLY = "/postcode/s?q=&pn=1&prov=&city=&county=" + urllib.parse.quote("新疆維吾爾自治區" * 16)
stop = threading.Event()
statuses = {}


def get(target, timeout=30):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(("GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" % target).encode())
        reply = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            reply += chunk
    return reply[9:12].decode() if reply.startswith(b"HTTP/1.") else "none"


def drip():
    held = []
    head = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: " % ORDINARY).encode()
    for _ in range(450):
        held.append(socket.create_connection(("127.0.0.1", port)))
    position = 0
    while not stop.is_set():
        byte = head[position:position + 1] or b"a"
        for s in list(held):
            try:
                s.send(byte)
            except OSError:
                # Closed by the service: the hostile client opens another at once.
                held.remove(s)
                statuses["closed"] = statuses.get("closed", 0) + 1
                try:
                    held.append(socket.create_connection(("127.0.0.1", port)))
                except OSError:
                    pass
        position += 1
        stop.wait(9)
    for s in held:
        s.close()


def costly():
    def one():
        status = get(COSTLY, timeout=60)
        statuses[status] = statuses.get(status, 0) + 1
    while not stop.is_set():
        threading.Thread(target=one, daemon=True).start()
        stop.wait(1 / 8)


def oversized_heads():
    base = ORDINARY.encode()
    heads = [("target %d" % n, b"GET " + base + b"1" * n + b" HTTP/1.1\r\nHost: x\r\n\r\n")
             for n in (8000, 16000, 100000)]
    heads += [("%d parameters" % n, b"GET " + base + b"&a=1" * n + b" HTTP/1.1\r\nHost: x\r\n\r\n")
              for n in (100, 300, 5000)]
    heads += [("%d header lines" % n, b"GET " + base + b" HTTP/1.1\r\nHost: x\r\n" +
               b"".join(b"X-%d: v\r\n" % i for i in range(n)) + b"\r\n") for n in (100, 300, 1000)]
    heads += [("header line of %d" % n, b"GET " + base + b" HTTP/1.1\r\nHost: x\r\nX-Long: " + b"a" * n +
               b"\r\n\r\n") for n in (15000, 100000)]
    for name, head in heads:
        with socket.create_connection(("127.0.0.1", port)) as s:
            s.settimeout(12)
            start = time.time()
            try:
                s.sendall(head)
            except OSError:
                pass
            try:
                reply = s.recv(200)
            except OSError as error:
                reply = str(error).encode()
            print("%-22s %7d bytes -> %r after %.0f ms" % (name, len(head), reply[:12], (time.time() - start) * 1000))


if mode == "heads":
    oversized_heads()
    sys.exit(0)
if mode != "quiet":
    threading.Thread(target=drip if mode == "drip" else costly, daemon=True).start()
    time.sleep(2)
latencies = []
failures = 0
end = time.time() + seconds
while time.time() < end:
    start = time.time()
    try:
        ok = get(ORDINARY, timeout=10) == "200"
    except OSError:
        ok = False
    latencies.append((time.time() - start) * 1000)
    failures += 0 if ok else 1
    time.sleep(0.05)
stop.set()
latencies.sort()
p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
print("%s: %d ordinary queries, median %.1f ms, p99 %.1f ms, worst %.1f ms, %d not answered 200; hostile: %s"
      % (mode, len(latencies), statistics.median(latencies), p99, latencies[-1], failures, statuses))

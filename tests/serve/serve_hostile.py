#!/usr/bin/python3
"""kestrome-cli serve against clients that hold its connections: headers
dripped a byte at a time from one address and from many, a server near its
limit of connections, and SIGTERM during a request that takes long.

Usage: serve_hostile.py KESTROME_CLI           the tests
       serve_hostile.py KESTROME_CLI --soak    4,500 dripping connections and
                                               repeated-dataset requests for
                                               30 s, a good request timed
                                               every quarter second"""
import http.client
import json
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import numpy

CLI = sys.argv[1] if len(sys.argv) > 1 else "kestrome-cli"
SOAK = "--soak" in sys.argv
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)


class Server:
    def __init__(self, *args, files=None):
        def limit():
            if files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
        self.process = subprocess.Popen([CLI, "serve", *args, "--listen=127.0.0.1:0", "-q"], stderr=subprocess.PIPE,
                                        text=True, preexec_fn=limit)
        first = self.process.stderr.readline()
        check("serving" in first, f"the server's first line: {first!r}")
        self.port = int(first.split("127.0.0.1:")[1].split("/")[0]) if "127.0.0.1:" in first else 0
        self.log = []
        threading.Thread(target=lambda: self.log.extend(self.process.stderr), daemon=True).start()

    def good(self, path, source="127.0.0.1"):
        """A well-behaved request from `source`: its status and the seconds it took."""
        started = time.monotonic()
        try:
            c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10, source_address=(source, 0))
            c.request("GET", path)
            r = c.getresponse()
            r.read()
            c.close()
            return r.status, time.monotonic() - started
        except OSError:
            return None, time.monotonic() - started

    def stop(self, signalled=False):
        if not signalled and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return None


class Drippers:
    """`count` connections spread over `sources`, each sending a request's
    header a byte every `every` seconds and never ending it; one the server
    closes is opened again when `reopen`."""

    def __init__(self, port, count, sources, every, reopen=True):
        self.port, self.every, self.reopen = port, every, reopen
        self.sources = [sources[k % len(sources)] for k in range(count)]
        self.sockets = [None] * count
        self.dripped = [0.0] * count
        self.closed = 0      # by the server
        self.refused = 0     # closed at once, or not accepted
        self.running = True
        for k in range(count):
            self._open(k)
        self.thread = threading.Thread(target=self._drip, daemon=True)
        self.thread.start()

    def _open(self, k):
        try:
            s = socket.socket()
            s.bind((self.sources[k], 0))
            s.setblocking(True)
            s.settimeout(2)
            s.connect(("127.0.0.1", self.port))
            s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: ")
            s.setblocking(False)
            self.sockets[k] = s
        except OSError:
            self.refused += 1
            self.sockets[k] = None

    def _gone(self, s):
        try:
            return s.recv(1) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True

    def _drip(self):
        while self.running:
            time.sleep(min(self.every, 0.25))
            now = time.monotonic()
            for k, s in enumerate(self.sockets):
                if not self.running:
                    break
                if s is not None and self._gone(s):
                    s.close()
                    self.sockets[k] = s = None
                    self.closed += 1
                if s is None:
                    if self.reopen:
                        self._open(k)
                    continue
                if now - self.dripped[k] >= self.every:
                    try:
                        s.send(b"a")
                    except OSError:
                        pass
                    self.dripped[k] = now

    def open_now(self):
        return sum(1 for s in self.sockets if s is not None and not self._gone(s))

    def stop(self):
        self.running = False
        self.thread.join(timeout=30)
        for s in self.sockets:
            if s is not None:
                s.close()


def write_tile(path):
    i, j = numpy.mgrid[0:1201, 0:1201]
    (100 + i + 0 * j).astype(">i2").tofile(path)


def timed_good_requests(server, seconds, path, source="127.0.0.1", every=0.25):
    times, bad = [], []
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        status, took = server.good(path, source)
        times.append(took)
        if status != 200:
            bad.append(status)
        time.sleep(every)
    return times, bad


def soak(work):
    """The bench's soak: 4,500 connections dripping a byte every 7 s from
    100 addresses (45 each, under the limit per address), four requests
    naming one dataset 5,000 times, and a good request every quarter second
    for 30 s, each answered within 2 s."""
    tiles = os.path.join(work, "srtm")
    os.mkdir(tiles)
    write_tile(os.path.join(tiles, "N45E006.hgt"))
    server = Server(f"srtm={tiles}", "--threads=2")
    sources = [f"127.0.0.{k}" for k in range(2, 102)]
    started = time.monotonic()
    drip = Drippers(server.port, 4500, sources, every=7)
    print(f"4,500 dripping connections opened in {time.monotonic() - started:.1f} s "
          f"({drip.refused} refused)", flush=True)
    repeated = "/v1/" + ",".join(["srtm"] * 5000) + "?locations=" + "|".join(["10.5,10.5"] * 100)
    hogs = []

    def hog():
        while drip.running:
            server.good(repeated, "127.0.0.200")

    for _ in range(4):
        hogs.append(threading.Thread(target=hog, daemon=True))
        hogs[-1].start()
    times, bad = timed_good_requests(server, 30, "/v1/srtm?locations=45.5,6.5")
    still = drip.open_now()
    drip.stop()
    for h in hogs:
        h.join(timeout=15)
    times.sort()
    print(f"good requests: {len(times)}, median {times[len(times) // 2] * 1000:.0f} ms, "
          f"slowest {times[-1] * 1000:.0f} ms, failed {len(bad)}; dripping connections cut and opened again: "
          f"{drip.closed}, open at the end: {still}", flush=True)
    check(not bad and times[-1] < 2, "every good request answered within 2 s under the soak")
    check(server.stop() == 0, "the server stops with 0 after the soak")


def tests(work):
    tiles = os.path.join(work, "alps")
    os.mkdir(tiles)
    write_tile(os.path.join(tiles, "N45E006.hgt"))
    health = "/v1/alps?locations=45.5,6.5"

    print("..", "the options' bad values", flush=True)
    for args, said in ((["--per-client=-1"], "--per-client takes connections (0: no limit) from 0 to 16384, not '-1'"),
                       (["--grace=soon"], "--grace takes seconds from 0 to 3600, not 'soon'"),
                       (["--grace=3601"], "--grace takes seconds from 0 to 3600")):
        done = subprocess.run([CLI, "serve", f"alps={tiles}", *args], capture_output=True, text=True, timeout=10)
        check(done.returncode == 2 and said in done.stderr, f"{args}: exit {done.returncode}, {done.stderr!r}")

    print("..", "one address dripping 100 headers", flush=True)
    # The limit per address holds 64 of them; another address is answered at once.
    server = Server(f"alps={tiles}", "--threads=2")
    drip = Drippers(server.port, 100, ["127.0.0.1"], every=0.5, reopen=False)
    time.sleep(1)
    held = drip.open_now()
    check(held == 64, f"connections held from one address: {held}, not 64")
    status, took = server.good(health, "127.0.0.2")
    check(status == 200 and took < 2, f"another address while one drips: {status} after {took:.2f} s")
    drip.stop()

    print("..", "a header dripped for longer than 10 s", flush=True)
    # Never idle for a second, and closed when its header is not whole 10 s on.
    drip = Drippers(server.port, 1, ["127.0.0.3"], every=0.3, reopen=False)
    started = time.monotonic()
    while drip.closed == 0 and time.monotonic() - started < 15:
        time.sleep(0.05)
    took = time.monotonic() - started
    check(drip.closed == 1 and 9.5 < took < 11.5, f"a dripped header closed after {took:.1f} s, not about 10")
    drip.stop()
    check(server.stop() == 0, "the server stops with 0")

    print("..", "a server near its limit of connections", flush=True)
    # With 1,024 files the server takes 768 connections at once: 740 drippers
    # from 37 addresses (under the limit per address), opened again as soon
    # as they are closed, and good requests are still answered: the
    # headers awaited longest are cut when the room runs short.
    crowded = Server(f"alps={tiles}", "--threads=2", files=1024)
    drip = Drippers(crowded.port, 740, [f"127.0.0.{k}" for k in range(10, 47)], every=0.5)
    times, bad = timed_good_requests(crowded, 4, health)
    drip.stop()
    check(not bad and max(times) < 2, f"good requests near the limit: failed {bad}, slowest {max(times):.2f} s")
    check(drip.closed > 0, "drippers were cut to make room")
    check(crowded.stop() == 0, "the crowded server stops with 0")

    print("..", "SIGTERM during a long request, with --grace=0 and with the default", flush=True)
    # 4,800 points, each in a tile of its own, with room for one tile: the
    # request takes seconds. Without a grace it is answered 503 at once; with
    # the default 5 s it finishes.
    many = os.path.join(work, "many")
    os.mkdir(many)
    base = os.path.join(work, "base.hgt")
    write_tile(base)
    places = []
    for lat in range(-40, 40):
        for lon in range(60):
            os.symlink(base, os.path.join(many, ("N%02d" % lat if lat >= 0 else "S%02d" % -lat) + "E%03d.hgt" % lon))
            places.append({"latitude": lat + 0.5, "longitude": lon + 0.5})
    body = json.dumps({"locations": places})
    for grace, expected in (("--grace=0", 503), ("--grace=60", 200)):
        server = Server(f"many={many}", "--tile-memory=1", grace)
        c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=60)
        c.request("POST", "/api/v1/lookup", body, {"Content-Type": "application/json"})
        time.sleep(0.3)
        server.process.send_signal(signal.SIGTERM)
        signalled = time.monotonic()
        r = c.getresponse()
        answer = json.loads(r.read())
        took = time.monotonic() - signalled
        status = server.stop(signalled=True)
        check(r.status == expected, f"{grace}: the request in flight at SIGTERM answered {r.status}, not {expected}")
        if expected == 503:
            check(answer.get("error") == "The server is stopping: ask again." and took < 1,
                  f"{grace}: {answer} after {took:.2f} s")
        else:
            check(len(answer.get("results", [])) == len(places) and answer["results"][0]["elevation"] == 700,
                  f"{grace}: the request's answer is whole")
        check(status == 0, f"{grace}: exit status {status}")


work = tempfile.mkdtemp(prefix="kestrome-hostile-")
try:
    soak(work) if SOAK else tests(work)
finally:
    shutil.rmtree(work, ignore_errors=True)
print("serve, hostile clients:", "all as expected" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)

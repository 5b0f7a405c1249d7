#!/usr/bin/python3
"""kestrome-cli serve on a loopback port, as clients use it: every query
shape against `kestrome-cli points`, polylines, samples, nodata_value,
fallbacks, CORS, errors as JSON, 64 clients at once, a slow client, a 20 MB
body, tiles fetched while it runs, SIGTERM, and memory over 100,000 requests.

Usage: serve_api.py KESTROME_CLI"""
import http.client
import json
import math
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import numpy

CLI = sys.argv[1] if len(sys.argv) > 1 else "kestrome-cli"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def write_tile(path, value):
    i, j = numpy.mgrid[0:1201, 0:1201]
    value(i, j).astype(">i2").tofile(path)


def points(folder, places, interpolation="bilinear"):
    """`kestrome-cli points` on the same places: the heights' texts."""
    table = "lat,lon\n" + "".join(f"{lat!r},{lon!r}\n" for lat, lon in places)
    done = subprocess.run([CLI, "points", folder, f"--interpolation={interpolation}"], input=table,
                          capture_output=True, text=True)
    return [line.rsplit(",", 1)[1] for line in done.stdout.splitlines()[1:]]


class Server:
    def __init__(self, *args):
        self.process = subprocess.Popen([CLI, "serve", *args, "--listen=127.0.0.1:0"], stderr=subprocess.PIPE,
                                        text=True)
        first = self.process.stderr.readline()
        check("serving" in first, f"the server's first line: {first!r}")
        self.port = int(first.split("127.0.0.1:")[1].split("/")[0]) if "127.0.0.1:" in first else 0
        self.log = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.log.append(line)

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)

    def ask(self, method, path, body=None, headers=None, connection=None):
        c = connection or self.connection()
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        if not connection:
            c.close()
        return r.status, dict(r.getheaders()), data

    def json(self, method, path, body=None, headers=None):
        status, head, data = self.ask(method, path, body, headers)
        try:
            return status, head, json.loads(data.decode(), parse_constant=lambda c: c)
        except ValueError:
            check(False, f"{method} {path}: not JSON: {data[:200]!r}")
            return status, head, None

    def rss_kb(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self, signalled=False):
        if not signalled and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = None
        self.reader.join(timeout=5)
        return status


def encode_polyline(places):
    out, last = [], (0, 0)
    for lat, lon in places:
        now = (round(lat * 1e5), round(lon * 1e5))
        for value in (now[0] - last[0], now[1] - last[1]):
            value = ~(value << 1) if value < 0 else value << 1
            while value >= 0x20:
                out.append(chr((0x20 | (value & 0x1F)) + 63))
                value >>= 5
            out.append(chr(value + 63))
        last = now
    return "".join(out)


work = tempfile.mkdtemp(prefix="kestrome-serve-")
try:
    alps, extra = os.path.join(work, "alps"), os.path.join(work, "extra")
    os.mkdir(alps)
    os.mkdir(extra)
    write_tile(os.path.join(alps, "N45E006.hgt"),
               lambda i, j: numpy.where((i == 600) & (j == 600), -32768, 500 + 2 * i + j))
    write_tile(os.path.join(extra, "N45E007.hgt"), lambda i, j: 3000 - i + 0 * j)
    write_tile(os.path.join(extra, "N45E006.hgt"), lambda i, j: 7 + 0 * i)

    server = Server(f"alps={alps}", f"extra={extra}", "--cors=https://maps.example.org")
    random.seed(7)
    places = [(45 + random.random(), 6 + random.random()) for _ in range(60)] + [(45.5, 6.5), (45.0, 6.0)]

    print("..", 'Open Topo Data', flush=True)
    # --- Open Topo Data, every shape, against points.
    text = "|".join(f"{lat!r},{lon!r}" for lat, lon in places)
    for interpolation in ("nearest", "bilinear", "cubic"):
        expected = points(alps, places, interpolation)
        query = urllib.parse.urlencode({"locations": text, "interpolation": interpolation})
        status, head, answer = server.json("GET", "/v1/alps?" + query)
        check(status == 200 and answer["status"] == "OK", f"GET {interpolation}: {status} {answer}")
        got = [("" if r["elevation"] is None else json.dumps(r["elevation"])) for r in answer["results"]]
        check(got == expected, f"GET {interpolation}: heights differ from points: {got[:5]} vs {expected[:5]}")
        check(all(r["dataset"] == "alps" for r in answer["results"]), "the dataset is named in each result")
        check([(r["location"]["lat"], r["location"]["lng"]) for r in answer["results"]] == places,
              "each location comes back as given")
        for body, kind in ((json.dumps({"locations": text, "interpolation": interpolation}), "application/json"),
                           (query, "application/x-www-form-urlencoded")):
            status, _, posted = server.json("POST", "/v1/alps", body, {"Content-Type": kind})
            check(status == 200 and posted["results"] == answer["results"], f"POST {kind} {interpolation}: {status}")
    check(server.json("GET", "/v1/alps?locations=45.5,6.5")[2]["results"][0]["elevation"] is None,
          "a void is null by default")

    # A polyline; samples along a path; nodata_value.
    line = [(45.1, 6.1), (45.9, 6.8), (45.2, 6.9)]
    status, _, answer = server.json("GET", "/v1/alps?locations=" + urllib.parse.quote(encode_polyline(line)))
    check(status == 200 and [(r["location"]["lat"], r["location"]["lng"]) for r in answer["results"]] == line,
          f"a polyline's places: {answer}")
    status, _, answer = server.json("GET", "/v1/alps?locations=45.1,6.1|45.9,6.1&samples=9")
    lats = [r["location"]["lat"] for r in answer["results"]]
    check(status == 200 and len(lats) == 9 and lats[0] == 45.1 and lats[-1] == 45.9, f"samples: {lats}")
    gaps = [b - a for a, b in zip(lats, lats[1:])]
    check(max(gaps) - min(gaps) < 1e-4, f"samples evenly spaced: {gaps}")
    check([json.dumps(r["elevation"]) for r in answer["results"]] ==
          points(alps, [(r["location"]["lat"], r["location"]["lng"]) for r in answer["results"]]),
          "the samples' heights are those of points")
    for value, expected in (("null", None), ("nan", "NaN"), ("-9999", -9999)):
        status, _, data = server.ask("GET", f"/v1/alps?locations=45.5,6.5|44.5,6.5&nodata_value={value}")
        results = json.loads(data.decode(), parse_constant=lambda c: c)["results"]
        check(status == 200 and results[0]["elevation"] == expected and results[1]["elevation"] == expected,
              f"nodata_value={value}: {results}")

    # Fallbacks: a point without a height in the first is looked up in the next.
    status, _, answer = server.json("GET", "/v1/alps,extra?locations=45.5,6.5|45.5,7.5|45.4,6.4|44.5,6.5")
    got = [(r["dataset"], r["elevation"]) for r in answer["results"]]
    check(got[0] == ("extra", 7) and got[1] == ("extra", 2400) and got[2][0] == "alps" and got[3][1] is None,
          f"fallbacks: {got}")

    print("..", 'Open-Elevation', flush=True)
    # --- Open-Elevation: the nearest sample, as Open-Elevation answers,
    # unless interpolation= asks otherwise.
    body = json.dumps({"locations": [{"latitude": a, "longitude": b} for a, b in places]})
    for asked in ("", "nearest", "bilinear", "cubic"):
        expected = points(alps, places, asked or "nearest")
        query = "&interpolation=" + asked if asked else ""
        status, _, answer = server.json("GET", "/api/v1/lookup?locations=" + urllib.parse.quote(text) + query)
        check(status == 200 and [json.dumps(r["elevation"]) for r in answer["results"]] ==
              [e if e else "0" for e in expected], f"Open-Elevation GET {asked}: the heights of points, 0 for none")
        status, _, posted = server.json("POST", "/api/v1/lookup" + ("?" + query[1:] if query else ""), body,
                                        {"Content-Type": "application/json"})
        check(status == 200 and posted == answer, f"Open-Elevation POST {asked} answers as GET")
    status, _, answer = server.json("GET", "/api/v1/lookup?locations=45.5,6.5&interpolation=lanczos")
    check(status == 400 and "Invalid interpolation" in answer["error"], f"Open-Elevation, a bad interpolation: {answer}")
    status, _, answer = server.json("GET", "/api/v1/lookup?locations=" + urllib.parse.quote(text))
    check(set(answer.keys()) == {"results"} and set(answer["results"][0]) == {"latitude", "longitude", "elevation"},
          f"Open-Elevation's shape: {answer['results'][0]}")
    many = json.dumps({"locations": [{"latitude": 45.5, "longitude": 6.25}] * 20000})
    status, _, posted = server.json("POST", "/api/v1/lookup", many, {"Content-Type": "application/json"})
    check(status == 200 and len(posted["results"]) == 20000, "Open-Elevation has no limit on locations but the body's")

    print("..", 'GeoJSON and the peers\' forms', flush=True)
    # --- format=geojson as Open Topo Data answers it; another format refused;
    # a trailing | dropped.
    status, _, plain = server.json("GET", "/v1/alps,extra?locations=45.5,6.25|46.5,7.5")
    status, _, geo = server.json("GET", "/v1/alps,extra?locations=45.5,6.25|46.5,7.5&format=geojson")
    check(status == 200 and geo["type"] == "FeatureCollection" and len(geo["features"]) == 2,
          f"GeoJSON: {geo}")
    for feature, result in zip(geo["features"], plain["results"]):
        check(feature["type"] == "Feature" and feature["geometry"]["type"] == "Point" and
              feature["geometry"]["coordinates"] == [result["location"]["lng"], result["location"]["lat"],
                                                     result["elevation"]] and
              feature["properties"] == {"dataset": result["dataset"]}, f"a GeoJSON feature: {feature}")
    status, _, answer = server.json("GET", "/v1/alps?locations=45.5,6.25&format=xyz")
    check(status == 400 and answer["error"] == "Format must be 'json' or 'geojson'.", f"format=xyz: {answer}")
    status, _, answer = server.json("GET", "/v1/alps?locations=45.5,6.25%7C")
    check(status == 200 and len(answer["results"]) == 1, f"a trailing |: {status} {answer}")

    print("..", 'health', flush=True)
    # --- health, datasets.
    check(server.json("GET", "/health")[:1] == (200,), "health")
    check(server.json("GET", "/datasets")[2]["results"] == [{"name": "alps"}, {"name": "extra"}], "datasets")

    print("..", 'CORS and preflight', flush=True)
    # --- CORS and preflight.
    status, head, _ = server.ask("GET", "/v1/alps?locations=45.5,6.25")
    check(head.get("Access-Control-Allow-Origin") == "https://maps.example.org", f"CORS header: {head}")
    status, head, _ = server.ask("OPTIONS", "/v1/alps", headers={"Origin": "https://maps.example.org",
                                                                 "Access-Control-Request-Method": "POST"})
    check(status == 204 and "POST" in head.get("Access-Control-Allow-Methods", "") and
          head.get("Access-Control-Allow-Origin") == "https://maps.example.org", f"preflight: {status} {head}")

    print("..", 'Errors', flush=True)
    # --- Errors, as JSON, and the server goes on.
    big = "|".join(["45.5,6.5"] * 101)
    for path, expected_status, says in (
            ("/v1/alps?locations=45.5", 400, "Unable to parse location"),
            ("/v1/alps?locations=95,6.5", 400, "latitude"),
            ("/v1/alps?locations=" + big, 400, "Too many locations provided (101), the limit is 100."),
            ("/v1/alps?locations=45.5,6.5&interpolation=lanczos", 400, "Invalid interpolation"),
            ("/v1/alps?locations=45.5,6.5&samples=1", 400, "Invalid samples"),
            ("/v1/alps?locations=45.5,6.5&nodata_value=zero", 400, "Invalid nodata_value"),
            ("/v1/nowhere?locations=45.5,6.5", 400, "Dataset 'nowhere' not in config."),
            ("/v1/alps", 400, "No locations provided."),
            ("/v1/..%2F..%2Fetc?locations=1,1", 400, "not in config"),
            ("/nothing", 404, "No such endpoint")):
        status, _, answer = server.json("GET", path)
        check(status == expected_status and answer and answer.get("status") == "INVALID_REQUEST" and
              says in answer.get("error", ""), f"GET {path[:60]}: {status} {answer}")
    status, _, answer = server.json("POST", "/v1/alps", '{"locations": "45.5,6.5"', {"Content-Type": "application/json"})
    check(status == 400 and "Invalid JSON" in answer["error"], f"broken JSON: {answer}")
    status, _, answer = server.json("POST", "/v1/alps", "x" * (1 << 20 | 1), {"Content-Type": "application/json"})
    check(status == 413 and answer["status"] == "INVALID_REQUEST", f"a body over 1 MB: {status} {answer}")
    check(server.json("GET", "/health")[0] == 200, "the server goes on after every error")

    print("..", 'A 20 MB body', flush=True)
    # --- A 20 MB body: refused at once, nothing read into memory.
    s = socket.create_connection(("127.0.0.1", server.port), timeout=10)
    s.sendall(b"POST /api/v1/lookup HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
              b"Content-Length: 20971520\r\n\r\n")
    sent = 0
    try:
        while sent < 20 << 20:
            s.sendall(b" " * 65536)
            sent += 65536
    except OSError:
        pass
    reply = s.recv(4096).decode(errors="replace")
    s.close()
    check(reply.startswith("HTTP/1.1 413"), f"a 20 MB body: {reply[:80]!r}")

    print("..", '64 clients', flush=True)
    # --- 64 clients at once, each on a connection kept alive.
    results = []

    def client(n):
        try:
            c = server.connection()
            ok = True
            for k in range(20):
                c.request("GET", f"/v1/alps?locations=45.{n % 9 + 1}1,6.{k % 9 + 1}1")
                r = c.getresponse()
                body = json.loads(r.read())
                ok &= r.status == 200 and body["results"][0]["elevation"] is not None
            results.append(ok)
            c.close()
        except Exception as e:
            results.append(repr(e))

    threads = [threading.Thread(target=client, args=(n,)) for n in range(64)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check(len(results) == 64 and all(r is True for r in results),
          f"64 clients at once, 20 requests each: {results.count(True)} fine, {[r for r in results if r is not True][:3]}")

    print("..", 'A slow client', flush=True)
    # --- A slow client holds no worker: others are answered while it dribbles.
    slow = socket.create_connection(("127.0.0.1", server.port), timeout=10)
    slow.sendall(b"GET /v1/alps?locations=45.5,6.25 HTTP/1.1\r\n")
    started = time.time()
    answered = 0
    for k in range(20):
        slow.sendall(b"X")
        if server.json("GET", "/health")[0] == 200:
            answered += 1
        time.sleep(0.02)
    check(answered == 20 and time.time() - started < 5, f"others answered while a client is slow: {answered}")
    slow.close()

    print("..", 'A tile fetched', flush=True)
    # --- A tile fetched into a folder while the server runs is found.
    status, _, answer = server.json("GET", "/v1/alps?locations=46.5,6.5")
    check(answer["results"][0]["elevation"] is None, "no tile yet")
    time.sleep(0.02)   # a new modification time for the folder
    shutil.copy(os.path.join(extra, "N45E006.hgt"), os.path.join(alps, ".N46E006.hgt.part"))
    os.rename(os.path.join(alps, ".N46E006.hgt.part"), os.path.join(alps, "N46E006.hgt"))
    status, _, answer = server.json("GET", "/v1/alps?locations=46.5,6.5")
    check(answer["results"][0]["elevation"] == 7, f"a tile added while serving: {answer}")

    print("..", 'One log line', flush=True)
    # --- One log line a request, in the common log format.
    time.sleep(0.2)
    lines = [l for l in server.log if '"GET /health HTTP/1.1" 200' in l]
    check(lines and lines[0].startswith("127.0.0.1 - - [") and lines[0].rstrip().endswith(" 15"),
          f"a log line: {lines[:1]}")

    print("..", 'Memory stays', flush=True)
    # --- Memory stays bounded over 100,000 requests (after the tiles are in).
    wrk = shutil.which("wrk")
    sanitized = "libasan" in subprocess.run(["ldd", shutil.which(CLI) or CLI], capture_output=True, text=True).stdout
    if sanitized:
        print("SKIP: memory over 100,000 requests: under AddressSanitizer the memory is its quarantine's")
    elif wrk:
        quiet = Server(f"alps={alps}", "-q", "--threads=2")
        url = f"http://127.0.0.1:{quiet.port}/v1/alps?locations=" + "|".join(f"45.{k:02d},6.{k:02d}" for k in range(1, 40))
        subprocess.run([wrk, "-t2", "-c16", "-d1s", url], capture_output=True)
        before = quiet.rss_kb()
        done = 0
        for _ in range(12):
            out = subprocess.run([wrk, "-t2", "-c16", "-d2s", url], capture_output=True, text=True).stdout
            done += int(next(l for l in out.splitlines() if "requests in" in l).split()[0])
            if done >= 100000:
                break
        after = quiet.rss_kb()
        print(f"memory: {before} kB after warming up, {after} kB after {done} more requests")
        check(done >= 100000, f"only {done} requests")
        check(after - before < 8192, f"memory grew by {after - before} kB over {done} requests")
        check(quiet.stop() == 0, "the quiet server stops with 0")
    else:
        print("SKIP: memory over 100,000 requests needs wrk (make test installs it)")

    print("..", 'One store a dataset', flush=True)
    # --- Every thread and interpolation reads a dataset's tiles from one
    # store: each tile is read once, and the memory stays within the budget
    # plus the tiles that requests in flight hold.
    many_dir = os.path.join(work, "many")
    os.mkdir(many_dir)
    for k in range(40):
        write_tile(os.path.join(many_dir, f"N{10 + k // 8:02d}E{20 + k % 8:03d}.hgt"), lambda i, j, k=k: k + (i + j) % 11)
    tile_mb = 1201 * 1201 * 2 / 2**20

    def rchar(server):
        with open(f"/proc/{server.process.pid}/io") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("rchar:"))

    def sweep(server, rounds):
        """Two clients, each asking every tile in nearest, bilinear and cubic; the peak memory."""
        peak = [server.rss_kb()]
        wrong = []

        def client(offset):
            for _ in range(rounds):
                for interpolation in ("nearest", "bilinear", "cubic"):
                    for k in range(40):
                        t = (k + offset) % 40
                        lat, lon = 10 + t // 8 + 0.5, 20 + t % 8 + 0.5
                        status, _, answer = server.json(
                            "GET", f"/v1/many?locations={lat},{lon}|{lat + 0.25},{lon}&interpolation={interpolation}")
                        if status != 200 or answer["results"][0]["elevation"] != t + 1200 % 11:
                            wrong.append((t, interpolation, status, answer))
                        peak.append(server.rss_kb())

        clients = [threading.Thread(target=client, args=(o,)) for o in (0, 20)]
        for c in clients:
            c.start()
        for c in clients:
            c.join()
        check(not wrong, f"heights from the shared store: {wrong[:3]}")
        return max(peak)

    roomy = Server(f"many={many_dir}", "-q", "--threads=2", "--tile-memory=256")
    roomy.ask("GET", "/health")
    before = rchar(roomy)
    sweep(roomy, 2)
    read_mb = (rchar(roomy) - before) / 2**20
    print(f"shared store: {read_mb:.0f} MB read for 40 tiles of {tile_mb:.2f} MB, 2 threads, 3 interpolations")
    check(read_mb < 41 * tile_mb, f"each tile read once: {read_mb:.0f} MB read")
    check(roomy.stop() == 0, "the roomy server stops with 0")

    if "libasan" in subprocess.run(["ldd", shutil.which(CLI) or CLI], capture_output=True, text=True).stdout:
        print("SKIP: memory within --tile-memory: under AddressSanitizer the memory is its quarantine's")
    else:
        tight = Server(f"many={many_dir}", "-q", "--threads=2", "--tile-memory=64")
        tight.ask("GET", "/health")
        idle = tight.rss_kb()
        peak = sweep(tight, 2)
        grown = (peak - idle) / 1024
        print(f"--tile-memory=64: {grown:.0f} MB above the idle server at the peak")
        # The budget, and at most three tiles for each of the two threads in flight.
        check(grown < 64 + 6 * tile_mb + 4, f"memory within the budget: {grown:.0f} MB above idle")
        check(tight.stop() == 0, "the tight server stops with 0")

    print("..", 'A folder away and back', flush=True)
    # --- A folder renamed away for a moment: every answer after it is back
    # is a height, on every thread.
    away = Server(f"alps={alps}", "-q", "--threads=2")
    body = json.dumps({"locations": [{"latitude": 45.25 + k / 20000, "longitude": 6.25} for k in range(5000)]})
    status, _, _ = away.json("POST", "/api/v1/lookup", body, {"Content-Type": "application/json"})
    os.rename(alps, alps + ".away")
    for _ in range(4):
        away.json("POST", "/api/v1/lookup", body, {"Content-Type": "application/json"})
    os.rename(alps + ".away", alps)
    nulls = 0
    for _ in range(8):
        status, _, answer = away.json("POST", "/api/v1/lookup", body, {"Content-Type": "application/json"})
        nulls += sum(r["elevation"] is None for r in answer["results"]) if status == 200 else 5000
    check(nulls == 0, f"{nulls} points without a height once the folder is back")
    check(away.stop() == 0, "the server over a folder renamed stops with 0")

    print("..", 'A broken tile', flush=True)
    # --- A broken tile is reported once, as the program's own report.
    broken_dir = os.path.join(work, "broken")
    os.mkdir(broken_dir)
    with open(os.path.join(broken_dir, "N46E006.hgt"), "wb") as f:
        f.write(b"not a tile")
    broken = Server(f"b={broken_dir}", "-q", "--threads=2")
    for _ in range(6):
        status, _, answer = broken.json("GET", "/v1/b?locations=46.5,6.5|46.7,6.1")
        check(status == 200 and answer["results"][0]["elevation"] is None, f"a broken tile: {status} {answer}")
    broken.stop()
    report = "kestrome-cli: Error: Unsupported HGT file size: " + os.path.join(broken_dir, "N46E006.hgt") + "\n"
    check(broken.log.count(report) == 1 and not any("Error: Error" in l for l in broken.log),
          f"one report of the broken tile: {broken.log}")

    print("..", 'One thread', flush=True)
    # --- One thread: no warning of the HTTP library's own.
    single = Server(f"alps={alps}", "--threads=1")
    check(single.json("GET", "/v1/alps?locations=45.5,6.25")[0] == 200, "one thread answers")
    check(single.stop() == 0, "the one-thread server stops with 0")
    check(not any("Warning" in l or "thread pool" in l for l in single.log), f"a library warning: {single.log}")

    print("..", 'A forged log line', flush=True)
    # --- A path that decodes to a line feed or an escape sequence stays on
    # its own log line, encoded, with no control byte.
    logged = Server(f"alps={alps}", "--threads=2")
    forged = "/v1/alps%0a6.6.6.6%20-%20-%20%5B01/Jan/2020:00:00:00%20+0000%5D%20%22GET%20/admin%22%20200%201%1b%5B2J"
    logged.ask("GET", forged + "?locations=45.5,6.5")
    time.sleep(0.2)
    check(logged.stop() == 0, "the logging server stops with 0")
    check(not any(l.startswith("6.6.6.6") for l in logged.log), f"a forged log line: {logged.log}")
    check(not any(any(ord(c) < 0x20 and c != "\n" for c in l) for l in logged.log),
          f"a control byte in the log: {logged.log}")
    check(any("/v1/alps%0A6.6.6.6" in l for l in logged.log), f"the path as sent, encoded: {logged.log}")

    print("..", 'SIGTERM', flush=True)
    # --- SIGTERM: the requests in flight finish, then exit 0 within a second.
    c = server.connection()
    c.request("POST", "/api/v1/lookup", many, {"Content-Type": "application/json"})
    time.sleep(0.005)
    server.process.send_signal(signal.SIGTERM)
    started = time.time()
    r = c.getresponse()
    finished = r.status == 200 and len(json.loads(r.read())["results"]) == 20000
    check(finished, "a request in flight at SIGTERM is answered")
    status = server.stop(signalled=True)
    check(status == 0 and time.time() - started < 1.5, f"exit status {status} after {time.time() - started:.2f} s")
    try:
        socket.create_connection(("127.0.0.1", server.port), timeout=1).close()
        check(False, "still listening after SIGTERM")
    except OSError:
        pass
    check(any("stopped" in l for l in server.log), "it says it stopped")

    print("..", 'Without --cors', flush=True)
    # --- Without --cors: no CORS headers, no preflight.
    plain = Server(f"alps={alps}", "-q")
    status, head, _ = plain.ask("GET", "/v1/alps?locations=45.5,6.25")
    check("Access-Control-Allow-Origin" not in head, "no CORS header without --cors")
    status, head, data = plain.ask("OPTIONS", "/v1/alps")
    check(status == 405 and "Access-Control-Allow-Origin" not in head, f"no preflight without --cors: {status}")
    plain.process.send_signal(signal.SIGINT)
    check(plain.process.wait(timeout=5) == 0, "SIGINT ends it with 0 too")
finally:
    shutil.rmtree(work, ignore_errors=True)

print("serve:", "all as expected" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)

#!/usr/bin/python3
"""kestrome-cli profile's distances against an independent geodesic
implementation (python3-geographiclib): each distance of a way of 150 km and
more to a millimetre, and the points a --step puts on the way lying on its
geodesics, evenly spaced.

Usage: geodesics.py KESTROME_CLI"""
import csv
import io
import os
import subprocess
import sys
import tempfile

from geographiclib.geodesic import Geodesic

CLI = sys.argv[1] if len(sys.argv) > 1 else "kestrome-cli"
WGS84 = Geodesic.WGS84
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def profile(folder, *args):
    done = subprocess.run([CLI, "profile", folder, *args, "-"], capture_output=True, text=True)
    check(done.returncode in (0, 1), f"profile {' '.join(args)} exited {done.returncode}: {done.stderr}")
    return [(float(r["distance"]), float(r["latitude"]), float(r["longitude"]))
            for r in csv.DictReader(io.StringIO(done.stdout))]


def distance(a, b):
    return WGS84.Inverse(a[0], a[1], b[0], b[1])["s12"]


# Ways over any part of the globe: no tile is needed for distances (the
# heights are simply missing, and the exit status is 1).
WAYS = [
    [(45.0, 6.0), (45.9, 7.3), (46.4, 8.1)],                      # Alps, 180 km
    [(-33.9, 18.4), (-34.4, 19.5), (-33.0, 20.9)],                # southern hemisphere
    [(64.1, -21.9), (65.7, -18.1)],                                # far north
    [(0.5, 179.4), (-0.5, -179.3), (0.2, -178.8)],                 # across the antimeridian and the equator
    [(10.0, 20.0), (10.0, 20.0), (11.4, 20.0)],                    # a stretch of no length, a meridian
    [(89.5, 0.0), (89.5, 180.0)],                                  # over the pole
]

with tempfile.TemporaryDirectory() as tiles:
    for way in WAYS:
        line = ";".join(f"{lat},{lon}" for lat, lon in way)
        name = line[:30]
        rows = profile(tiles, f"--line={line}")
        check(len(rows) == len(way), f"{name}: {len(rows)} rows")
        along = 0.0
        for k, row in enumerate(rows):
            if k > 0:
                along += distance(way[k - 1], way[k])
            check(abs(row[0] - along) <= 0.001, f"{name}: point {k} at {row[0]:.4f} m, not {along:.4f} m")
        if along >= 150000:
            print(f"{name}: {along / 1000:.3f} km, every distance within a millimetre")

        # Every 5 km: each point on its stretch's geodesic, 5 km from the one before.
        step = 5000.0
        stepped = profile(tiles, f"--line={line}", f"--step={step:g}")
        starts = [0.0]
        for k in range(1, len(way)):
            starts.append(starts[-1] + distance(way[k - 1], way[k]))
        check(len(stepped) == int(starts[-1] // step) + (1 if starts[-1] % step else 0) + 1,
              f"{name}: {len(stepped)} stepped points for {starts[-1]:.1f} m")
        for k, (d, lat, lon) in enumerate(stepped):
            check(abs(d - min(k * step, starts[-1])) <= 0.001, f"{name}: stepped point {k} at {d}")
            stretch = max(j for j in range(len(way) - 1) if starts[j] <= d or j == 0) if len(way) > 1 else 0
            if starts[stretch + 1] - starts[stretch] == 0:
                continue
            a, b = way[stretch], way[stretch + 1]
            into, rest, whole = distance(a, (lat, lon)), distance((lat, lon), b), distance(a, b)
            # Written to 1e-7 degree (about a centimetre): that far off the line at most.
            check(abs(into - (d - starts[stretch])) <= 0.02, f"{name}: point {k} is {into:.4f} m into its stretch, not {d - starts[stretch]:.4f}")
            check(into + rest - whole <= 0.001, f"{name}: point {k} is off its stretch by {into + rest - whole:.5f} m")
        spacing = [distance(stepped[k - 1][1:], stepped[k][1:]) for k in range(1, len(stepped) - 1)]
        # Within a stretch exactly the step apart; across a corner, less.
        check(all(s <= step + 0.02 for s in spacing), f"{name}: points more than a step apart")
        check(sum(1 for s in spacing if abs(s - step) <= 0.02) >= len(spacing) - (len(way) - 2),
              f"{name}: points not evenly spaced")

print("geodesics:", "all as expected" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)

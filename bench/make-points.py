#!/usr/bin/python3
"""The benchmarks' million points over tile N45E006, the same every run: as
a CSV table (points.csv), as "longitude latitude" lines for gdallocationinfo
(points.txt) and as a GPX track (points.gpx), in FOLDER; and a walk of
100,000 points over it (track.gpx).

Usage: make-points.py FOLDER"""
import math
import random
import sys

work = sys.argv[1]
random.seed(1)
with open(work + "/points.csv", "w") as csv, open(work + "/points.txt", "w") as txt, \
     open(work + "/points.gpx", "w") as gpx:
    csv.write("lat,lon\n")
    gpx.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="bench" '
              'xmlns="http://www.topografix.com/GPX/1/1">\n<trk><trkseg>\n')
    for _ in range(1000000):
        lat = 45.0 + random.random() * 0.999
        lon = 6.0 + random.random() * 0.999
        csv.write("%.6f,%.6f\n" % (lat, lon))
        txt.write("%.6f %.6f\n" % (lon, lat))
        gpx.write('<trkpt lat="%.6f" lon="%.6f"><time>2026-07-01T09:00:00Z</time></trkpt>\n' % (lat, lon))
    gpx.write("</trkseg></trk>\n</gpx>\n")

# A walk of 100,000 track points about 10 m apart, wandering over the same
# tile as a logged hike or ride does (track.gpx): for profile against gpx.
with open(work + "/track.gpx", "w") as gpx:
    gpx.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="bench" '
              'xmlns="http://www.topografix.com/GPX/1/1">\n<trk><trkseg>\n')
    lat, lon, heading = 45.3, 6.3, 0.0
    for k in range(100000):
        heading += random.gauss(0, 0.3)
        lat = min(45.99, max(45.01, lat + 0.00009 * random.random() * math.cos(heading)))
        lon = min(6.99, max(6.01, lon + 0.00013 * random.random() * math.sin(heading)))
        gpx.write('<trkpt lat="%.7f" lon="%.7f"><time>2026-07-01T09:%02d:%02dZ</time></trkpt>\n'
                  % (lat, lon, (k // 60) % 60, k % 60))
    gpx.write("</trkseg></trk>\n</gpx>\n")

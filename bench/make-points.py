#!/usr/bin/python3
"""The benchmarks' million points over tile N45E006, the same every run: as
a CSV table (points.csv), as "longitude latitude" lines for gdallocationinfo
(points.txt) and as a GPX track (points.gpx), in FOLDER.

Usage: make-points.py FOLDER"""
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

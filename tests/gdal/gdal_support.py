"""What the GDAL tests share: the failures seen so far and a check that
records one, kestrome-cli run as a user runs it, a .hgt tile written from a
function of its row and column, a raster's heights, and the end of a run."""
import subprocess
import sys

import numpy as np
from osgeo import gdal

gdal.UseExceptions()
CLI = sys.argv[1] if len(sys.argv) > 1 else "kestrome-cli"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run(*args, status=0):
    """kestrome-cli ARGS --quiet, checked for the exit status `status`."""
    done = subprocess.run([CLI, *args, "--quiet"], capture_output=True, text=True)
    check(done.returncode == status, f"kestrome-cli {' '.join(args)} exited {done.returncode}: {done.stderr}")
    return done


def write_tile(path, size, values):
    i, j = np.mgrid[0:size, 0:size]
    values(i, j).astype(">i2").tofile(path)


def read(path):
    ds = gdal.Open(path)   # kept while its band is read: GDAL frees a band with its dataset
    return ds.GetRasterBand(1).ReadAsArray()


def finish(title):
    print(f"{title}:", "all as expected" if not failures else f"{len(failures)} failures")
    sys.exit(1 if failures else 0)

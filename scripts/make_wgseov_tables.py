#!/usr/bin/env python3
"""Builds the built-in point tables data1.zlb and data2.zlb of the WGS84-EOV transformation.

The points are a regular grid over Hungary in EOV with heights spread over hundreds of metres.
Their WGS84 (ETRS89) positions come from PROJ: EOV to ETRS89 through EPSG:1449 (HD72 to ETRS89
(2), about 0.4 m), the EOV height taken as a height above the EGM96 geoid (egm96_15.gtx of
Debian's proj-data) to give the ellipsoidal height. Both frames get the same grid: the tables are
good to decimetres, not centimetres.

Also writes the check positions of the tests (between grid points) with PROJ's answers.

Needs cs2cs and cct (Debian: proj-bin, proj-data). Run from the repository root:
    python3 scripts/make_wgseov_tables.py
"""
import math
import struct
import subprocess
import zlib

STEP = 12000.0
Y0, Y1 = 420000.0, 948000.0
X0, X1 = 40000.0, 376000.0

A = 6378137.0
E2 = 0.0066943800667647  # GRS80


def geocentric(lat, lon, h):
    p, l = math.radians(lat), math.radians(lon)
    n = A / math.sqrt(1 - E2 * math.sin(p) ** 2)
    return ((n + h) * math.cos(p) * math.cos(l), (n + h) * math.cos(p) * math.sin(l),
            (n * (1 - E2) + h) * math.sin(p))


def height(i, k):
    # Deterministic, not smooth: neighbouring points differ by hundreds of metres.
    v = (i * 7919 + k * 104729 + i * k * 31) % 997
    return 90.0 + 0.8 * v  # 90 .. 887 m


def proj(points):
    """points: (Y, X, H) in EOV -> (Xw, Yw, Zw) WGS84 geocentric."""
    text = "".join("%.4f %.4f\n" % (y, x) for y, x, _ in points)
    out = subprocess.run(["cs2cs", "-f", "%.11f", "EPSG:23700", "EPSG:4258"], input=text,
                         capture_output=True, text=True, check=True).stdout.split("\n")
    latlon = [tuple(map(float, line.split()[:2])) for line in out if line.strip()]
    text = "".join("%.11f %.11f %.4f\n" % (lon, lat, h) for (lat, lon), (_, _, h) in zip(latlon, points))
    out = subprocess.run(["cct", "-d", "6", "+proj=vgridshift", "+grids=egm96_15.gtx", "+multiplier=1"],
                         input=text, capture_output=True, text=True, check=True).stdout.split("\n")
    result = []
    for line, (lat, lon), (_, _, h) in zip([l for l in out if l.strip()], latlon, points):
        eh = float(line.split()[2])
        assert 30 < eh - h < 50, (eh, h)  # the geoid lies some 40 m above the ellipsoid here
        result.append(geocentric(lat, lon, eh))
    return result


def main():
    grid = []
    i = 0
    y = Y0
    while y <= Y1:
        k = 0
        x = X0
        while x <= X1:
            grid.append((y, x, height(i, k)))
            x += STEP
            k += 1
        y += STEP
        i += 1
    wgs = proj(grid)
    data = struct.pack("<i", len(grid))
    for n, ((y, x, h), (xw, yw, zw)) in enumerate(zip(grid, wgs), 1):
        name = ("G%04d" % n).encode("cp1250")
        data += struct.pack("<6d", y, x, h, xw, yw, zw) + bytes([len(name)]) + name.ljust(12, b"\0")
    packed = zlib.compress(data)
    for f in ("Res/wgseov/data1.zlb", "Res/wgseov/data2.zlb"):
        with open(f, "wb") as out:
            out.write(packed)

    checks = [(651234.5, 201111.1, 150.0), (560500.0, 95500.0, 420.0), (805000.0, 265000.0, 700.0),
              (470100.0, 300200.0, 250.0), (900000.0, 330000.0, 120.0)]
    with open("tests/data/wgseov/proj_check.txt", "w") as out:
        out.write("# EOV Y X H and PROJ's WGS84 geocentric X Y Z (scripts/make_wgseov_tables.py)\n")
        for (y, x, h), (xw, yw, zw) in zip(checks, proj(checks)):
            out.write("%.3f %.3f %.3f %.4f %.4f %.4f\n" % (y, x, h, xw, yw, zw))
    print(len(grid), "points")


if __name__ == "__main__":
    main()

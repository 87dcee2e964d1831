#!/usr/bin/env python3
"""Builds Hungary's outline in EOV for the 20 km rule of the WGS84-EOV automatic set.

The border is Natural Earth's 1:10m countries (public domain), as the npm package world-atlas
carries it (countries-10m.json, TopoJSON quantized to 0.0036 by 0.0017 degrees, some 270 by 190
metres). Its ring is projected from WGS84 to EOV (EPSG:4326 to EPSG:23700) with PROJ's cs2cs and
simplified with Douglas-Peucker to within 200 m of the projected border.

Writes scripts/hungary_outline_eov.txt (the data: Y X a line, metres) and
Source/adjust/wgseovoutline.inc (the same vertices as the program compiles them).

Needs cs2cs (Debian: proj-bin) and the package: run from the repository root, e.g.
    (cd /tmp && npm pack world-atlas && tar xzf world-atlas-*.tgz)
    python3 scripts/make_hungary_outline.py /tmp/package/countries-10m.json
"""
import json
import math
import subprocess
import sys

TOLERANCE = 200.0  # metres


def decode_arcs(topo):
    sx, sy = topo["transform"]["scale"]
    tx, ty = topo["transform"]["translate"]
    arcs = []
    for arc in topo["arcs"]:
        x = y = 0
        pts = []
        for dx, dy in arc:  # delta-encoded quantized positions
            x += dx
            y += dy
            pts.append((x * sx + tx, y * sy + ty))
        arcs.append(pts)
    return arcs


def ring(arcs, indexes):
    out = []
    for i in indexes:
        pts = arcs[i] if i >= 0 else list(reversed(arcs[~i]))
        out.extend(pts if not out else pts[1:])  # consecutive arcs share their end point
    return out


def to_eov(lonlat):
    text = "".join("%.9f %.9f\n" % (lat, lon) for lon, lat in lonlat)
    out = subprocess.run(["cs2cs", "-f", "%.3f", "EPSG:4326", "EPSG:23700"], input=text,
                         capture_output=True, text=True, check=True).stdout.split("\n")
    return [tuple(map(float, line.split()[:2])) for line in out if line.strip()]


def seg_dist(p, a, b):
    dy, dx = b[0] - a[0], b[1] - a[1]
    L = dy * dy + dx * dx
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * dy + (p[1] - a[1]) * dx) / L))
    return math.hypot(p[0] - (a[0] + t * dy), p[1] - (a[1] + t * dx))


def simplify(pts, tol):
    keep = [False] * len(pts)
    keep[0] = keep[-1] = True
    stack = [(0, len(pts) - 1)]
    while stack:
        i, k = stack.pop()
        far, at = -1.0, -1
        for m in range(i + 1, k):
            d = seg_dist(pts[m], pts[i], pts[k])
            if d > far:
                far, at = d, m
        if far > tol:
            keep[at] = True
            stack += [(i, at), (at, k)]
    return [p for p, k in zip(pts, keep) if k]


def main():
    topo = json.load(open(sys.argv[1]))
    geoms = [g for g in topo["objects"]["countries"]["geometries"]
             if g["properties"].get("name") == "Hungary"]
    assert len(geoms) == 1 and geoms[0]["type"] == "Polygon", geoms
    arcs = decode_arcs(topo)
    lonlat = ring(arcs, geoms[0]["arcs"][0])
    eov = to_eov(lonlat)
    if eov[0] == eov[-1]:
        eov = eov[:-1]
    # Split the closed ring at its two farthest-apart vertices so that both halves simplify alone.
    west = min(range(len(eov)), key=lambda i: eov[i][0])
    eov = eov[west:] + eov[:west]
    east = max(range(len(eov)), key=lambda i: eov[i][0])
    a = simplify(eov[:east + 1], TOLERANCE)
    b = simplify(eov[east:] + [eov[0]], TOLERANCE)
    out = a[:-1] + b[:-1]
    worst = max(min(seg_dist(p, out[i], out[(i + 1) % len(out)]) for i in range(len(out))) for p in eov)
    assert worst <= TOLERANCE + 1e-6, worst
    with open("scripts/hungary_outline_eov.txt", "w") as f:
        f.write("# Hungary's border in EOV (Y X, metres): Natural Earth 1:10m (world-atlas), projected with\n")
        f.write("# PROJ (EPSG:4326 -> EPSG:23700) and simplified within %.0f m; scripts/make_hungary_outline.py\n"
                % TOLERANCE)
        for y, x in out:
            f.write("%.1f %.1f\n" % (y, x))
    with open("Source/adjust/wgseovoutline.inc", "w") as f:
        f.write("// Made by scripts/make_hungary_outline.py from scripts/hungary_outline_eov.txt: do not edit.\n")
        for y, x in out:
            f.write("{%.1f, %.1f},\n" % (y, x))
    print(len(lonlat), "border vertices,", len(out), "kept, farthest", round(worst, 1), "m")


if __name__ == "__main__":
    main()

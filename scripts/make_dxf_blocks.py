#!/usr/bin/env python3
"""Writes the plan view's twelve DXF block texts into Res/blocks/ (CR LF, layer 0).

The geometry follows the blocks the plan view draws with, except that arrow heads are filled
(their three sides plus 40 horizontal fill lines) and arcs are real ARC entities.
Run from the source tree's root: python3 scripts/make_dxf_blocks.py
"""
import os

OUT = os.path.join("Res", "blocks")


def num(v):
    t = ("%.6f" % v).rstrip("0")
    t = t + "0" if t.endswith(".") else t
    return "0.0" if t == "-0.0" else t


class Block:
    def __init__(self, name):
        self.name = name
        self.lines = ["  0", "BLOCK", "  8", "0", "  2", name.lower(), " 70", "     0",
                      " 10", "0.0", " 20", "0.0", " 30", "0.0", "  3", name.lower(), "  1", ""]

    def _head(self, kind):
        # No handles: a reader that numbers the file's handle-less entities could give them
        # handles a block already holds, and its audit would then delete them.
        self.lines += ["  0", kind, "  8", "0"]

    def line(self, a, b):
        self._head("LINE")
        self.lines += [" 10", num(a[0]), " 20", num(a[1]), " 30", "0.0",
                       " 11", num(b[0]), " 21", num(b[1]), " 31", "0.0"]

    def circle(self, c, r):
        self._head("CIRCLE")
        self.lines += [" 10", num(c[0]), " 20", num(c[1]), " 30", "0.0", " 40", num(r)]

    def arc(self, c, r, a0, a1):
        self._head("ARC")
        self.lines += [" 10", num(c[0]), " 20", num(c[1]), " 30", "0.0", " 40", num(r),
                       " 50", num(a0), " 51", num(a1)]

    def filled_head(self, tip_x, length, half):
        """A triangle with its tip at (tip_x, 0), base at tip_x - length, filled by 40 lines."""
        base = tip_x - length
        self.line((base, -half), (base, half))
        self.line((base, half), (tip_x, 0))
        self.line((base, -half), (tip_x, 0))
        step = 2 * half / 40
        for k in range(40):
            y = -half + step * (k + 0.5)
            x_end = tip_x - length * abs(y) / half
            self.line((base, y), (x_end, y))

    def text(self):
        return "\r\n".join(self.lines + ["  0", "ENDBLK"]) + "\r\n"


def blocks():
    b = Block("APT")
    for p, q in [((-0.866, -0.5), (0.866, -0.5)), ((0.866, -0.5), (0, 1)), ((0, 1), (-0.866, -0.5))]:
        b.line(p, q)
    yield b
    b = Block("RPT")
    b.circle((0, 0), 0.5)
    yield b
    b = Block("RPTMER")
    for a, e in [(0.75, 2.4318), (3.2727, 4.9545), (5.7955, 7.4773), (8.3182, 10.0)]:
        b.line((a, 0), (e, 0))
    yield b
    b = Block("NYIL")
    b.filled_head(0, 0.75, 0.25)
    yield b
    b = Block("TAJIR")
    b.line((0, 0), (20, 0))
    b.filled_head(20, 0.75, 0.25)
    yield b
    b = Block("MVINDIT")
    b.arc((1, 0), 1, 90, 180)
    for p, q in [((1, 1), (2, 1)), ((2, 1), (1.75, 1.125)), ((2, 1), (1.75, 0.875))]:
        b.line(p, q)
    yield b
    b = Block("MVINDIT2")
    b.arc((-1, 0), 1, 0, 90)
    for p, q in [((-1, 1), (-2, 1)), ((-2, 1), (-1.75, 1.125)), ((-2, 1), (-1.75, 0.875))]:
        b.line(p, q)
    yield b
    b = Block("MVDEREK")
    b.line((-1, 0.25), (-0.25, 0.25))
    b.line((-0.25, 1), (-0.25, 0.25))
    yield b
    b = Block("MVKIHO")
    for p, q in [((0, 0), (1, 0)), ((1, 0), (1.5, 0.5)), ((1.5, 0), (2, 0.5)), ((1, 0), (1.5, -0.5)),
                 ((1.5, 0), (2, -0.5))]:
        b.line(p, q)
    yield b
    b = Block("ORKER")
    b.line((-3, 0), (3, 0))
    b.line((0, -3), (0, 3))
    yield b
    b = Block("SVKP")
    for r in (0.5, 0.4, 0.3, 0.2, 0.1):
        b.circle((0, 0), r)
    yield b
    b = Block("SVVP")
    b.line((0.5, 0), (0, 1.5))
    b.line((-0.5, 0), (0, 1.5))
    b.line((-0.5, 0), (0.5, 0))
    yield b


def main():
    os.makedirs(OUT, exist_ok=True)
    for b in blocks():
        with open(os.path.join(OUT, b.name), "w", newline="") as f:
            f.write(b.text())


if __name__ == "__main__":
    main()

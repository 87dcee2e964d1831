#!/usr/bin/env python3
"""Writes the small kvmj record files of the tests, byte by byte, the way each version lays
them out: 2 stations and 3 observations each. Run from this folder; the output is committed."""
import struct
import zlib


def sstr(text, n, filler=b"\0"):
    """string[n]: a length byte, the cp1250 characters, then n - len filler bytes."""
    raw = text.encode("cp1250")
    assert len(raw) <= n
    return bytes([len(raw)]) + raw + (filler * n)[: n - len(raw)]


def i32(v):
    return struct.pack("<i", v)


def f64(*vs):
    return b"".join(struct.pack("<d", v) for v in vs)


STATIONS = [
    # Id, Psz, Jel, Zk, H, Datum, Mjk, Fn, Ar, Instr, Info, Tag, RpCalc
    (1, "ál1", "sp", 12.5, 1.55, 38000.5, "mjk1", "Kovács Péter", "SDR33", "SET3", "info", 1, 1),
    (2, "100", "őr", -99999.0, 1.425, 38001.25, "", "", "", "", "", 0, 0),
]

OBSERVATIONS = [
    # Ap, Psz, Jel, Apt, L1, L2, L, Z1, Z2, Z, T1, T2, T, Suly, Tir, Jm, Elt, EltCm
    (1, "a12", "kő", 1, 10.0, 190.0002, 10.0001, 89.5, 270.5, 89.5, 120.345, 120.347, 120.346,
     -99998.0, 45.25, 1.5, -12, 3),
    (2, "101", "", 0, 200.125, -99999.0, 200.125, 91.0, -99999.0, 91.0, 55.5, -99999.0, 55.5,
     -99999.0, -99999.0, 0.0, 0, 0),
    (-1, "zz", "é", 0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13, 14),
]


def station(s, version):
    b = i32(s[0]) + sstr(s[1], 20, b"X") + sstr(s[2], 20) + f64(s[3], s[4], s[5])
    if version <= 2:
        assert len(b) == 70
        return b
    for text in s[6:11]:
        b += sstr(text, 40)
    b += bytes([s[11]])
    if version == 4:
        b += bytes([s[12]])
    assert len(b) == (277 if version == 4 else 276)
    return b


def observation(o):
    b = i32(o[0]) + sstr(o[1], 20, b"Y") + sstr(o[2], 20) + bytes([o[3]])
    b += f64(*o[4:16]) + i32(o[16]) + i32(o[17])
    assert len(b) == 151
    return b


def body(version, observations):
    b = i32(len(STATIONS)) + b"".join(station(s, version) for s in STATIONS)
    return b + i32(len(observations)) + b"".join(observation(o) for o in observations)


def write(name, raw):
    with open(name, "wb") as f:
        f.write(zlib.compress(raw))


HEADERS = ["régi név", "Nagy Ödön", "PSION Org. -- Geo-Code programmal.",
           "Geodimeter 440 sorozatszám 12345678901234567890"]

write("qmj4.kvmj", b"QMJ4" + body(4, OBSERVATIONS))
write("qmj3.kvmj", b"QMJ3" + body(3, OBSERVATIONS))
write("qmj2job.kvmj", b"QMJ2" + b"".join(sstr(h, 80) for h in HEADERS) + body(2, OBSERVATIONS))

# The oldest version marked a missing face angle 999 and a missing face distance -999.
old = list(OBSERVATIONS)
old[1] = (2, "101", "", 0, 200.125, 999.0, 200.125, 999.0, 999.0, 999.0, 55.5, -999.0, -999.0,
          -99999.0, -99999.0, 0.0, 0, 0)
write("qmj1.kvmj", b"QMJ1" + b"".join(sstr(h, 80) for h in ["a", "b", "c", "d"]) + body(1, old))

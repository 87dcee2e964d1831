#!/usr/bin/env python3
"""Writes the kvkj fixtures of the tests byte by byte (run once; the files are committed).

Record layout, little-endian: number string[20] (length byte + 20 bytes), Y, X, Z doubles,
kind byte, code string[20], projection int32, date double, source byte, three string[8]
(measurement page, log page, earlier number). The older layouts stop after the source (80 bytes)
or after the projection (71 bytes). Texts are code page 1250.
"""
import struct
import zlib


def sstr(text, n, length=None, fill=b"\0"):
    raw = text.encode("cp1250")
    ln = len(raw) if length is None else length
    return bytes([ln]) + raw[:n] + fill * (n - min(len(raw), n))


def rec71(psz, y, x, z, apt, jel, vet, **kw):
    return (sstr(psz, 20, kw.get("psz_len"), kw.get("fill", b"\0")) + struct.pack("<ddd", y, x, z)
            + bytes([apt]) + sstr(jel, 20) + struct.pack("<i", vet))


def rec80(psz, y, x, z, apt, jel, vet, datum, forras, **kw):
    return rec71(psz, y, x, z, apt, jel, vet, **kw) + struct.pack("<d", datum) + bytes([forras])


def rec107(psz, y, x, z, apt, jel, vet, datum, forras, mjk, szjk, erpsz, **kw):
    return (rec80(psz, y, x, z, apt, jel, vet, datum, forras, **kw)
            + sstr(mjk, 8, kw.get("mjk_len"), kw.get("fill", b"\0")) + sstr(szjk, 8) + sstr(erpsz, 8))


def write(name, content, compress=True):
    with open(name, "wb") as f:
        f.write(zlib.compress(content, 9) if compress else content)


K12 = ("K12", 650123.456, 240987.654, 125.3, 1, "ÁK", 0)

qkj3 = [
    rec107(*K12, 38426.5, 2, "M1", "SZ2", "ő7"),
    rec107("1001", -1.5, 2.25, 0.0, 0, "", 6, 0.0, 19, "", "", "", fill=b"\xAA"),
    # Length bytes larger than the fields: read as the whole field.
    rec107("A" * 20, 1.0, 2.0, 3.0, 0, "", 1, 0.0, 0, "B" * 8, "", "", psz_len=255, mjk_len=200),
]
write("qkj3.kvkj", b"QKJ3" + struct.pack("<i", len(qkj3)) + b"".join(qkj3))

qkj2 = [rec80(*K12, 38426.5, 2), rec80("Új5", 1.0, 2.0, 0.0, 0, "", 3, 40000.25, 14)]
write("qkj2.kvkj", b"QKJ2" + struct.pack("<i", len(qkj2)) + b"".join(qkj2))

old1 = [rec71(*K12), rec71("", 10.0, 20.0, 30.0, 0, "X", 1)]
write("kovandor100.kvkj", b"Kovandor100" + struct.pack("<i", len(old1)) + b"".join(old1))

write("badmagic.kvkj", b"QKJ4" + struct.pack("<i", 0))
# Says five records, holds one.
write("short.kvkj", b"QKJ3" + struct.pack("<i", 5) + qkj3[0])
# A plain, uncompressed body.
write("notzlib.kvkj", b"QKJ3" + struct.pack("<i", 1) + qkj3[0], compress=False)
# A compressed stream cut in the middle.
write("truncated.kvkj", zlib.compress(b"QKJ3" + struct.pack("<i", 3) + b"".join(qkj3), 9)[:60],
      compress=False)

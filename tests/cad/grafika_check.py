#!/usr/bin/env python3
"""Independent readers and writers for the plan view's export tests.

  dxf FILE      what ezdxf reads from a DXF file, after its audit
  palette       ezdxf's AutoCAD colour palette, one 0xRRGGBB per line
  background F  writes a background drawing with ezdxf (R2010, UTF-8 texts)
  kvie FILE     the entries of a *.kvie archive, read with struct and zlib only
  audit FILE    the entities of every layout and block before and after ezdxf's audit, and its fixes
  exploded FILE the lines of each model-space insert where ezdxf puts them, seen from above
  texts FILE    ezdxf's audit of a DXF file, then every text of model space as ezdxf decodes it
"""
import struct
import sys
import zlib


def dxf(path):
    import ezdxf
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("errors", len(auditor.errors))
    print("codepage", doc.encoding)
    names = sorted(layer.dxf.name for layer in doc.layers if layer.dxf.name.upper() != "DEFPOINTS")
    print("layers", " ".join(names))
    print("blocks", " ".join(sorted(b.name.lower() for b in doc.blocks if not b.name.startswith("*"))))
    for e in doc.modelspace():
        kind = e.dxftype()
        layer = e.dxf.layer
        if kind == "LINE":
            s, t = e.dxf.start, e.dxf.end
            print("LINE %s %.3f %.3f %.3f %.3f" % (layer, s[0], s[1], t[0], t[1]))
        elif kind == "INSERT":
            p = e.dxf.insert
            print("INSERT %s %s %.3f %.3f %.1f %.4f" % (layer, e.dxf.name, p[0], p[1], e.dxf.xscale, e.dxf.rotation))
        elif kind == "TEXT":
            # Where a reader puts the text: the alignment point when justified.
            h, v = e.dxf.halign, e.dxf.valign
            p = e.dxf.align_point if (h or v) else e.dxf.insert
            print("TEXT %s %s %.3f %.3f h=%.3f r=%.4f j=%d,%d" % (layer, e.dxf.text, p[0], p[1], e.dxf.height,
                                                                e.dxf.rotation, h, v))
        else:
            print(kind, layer)


def audit(path):
    import ezdxf
    doc = ezdxf.readfile(path)

    def count():
        return sum(len(b) for b in doc.blocks)  # model and paper space are blocks too

    before = count()
    auditor = doc.audit()
    print("entities %d fixes %d errors %d kept %d" % (before, len(auditor.fixes), len(auditor.errors), count()))


def exploded(path):
    import ezdxf
    doc = ezdxf.readfile(path)
    for e in doc.modelspace().query("INSERT"):
        for v in e.virtual_entities():
            if v.dxftype() == "LINE":
                s, t = v.dxf.start, v.dxf.end
                print("LINE %s %.6f %.6f %.6f %.6f" % (e.dxf.name, s[0], s[1], t[0], t[1]))


def texts(path):
    import ezdxf
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("fixes %d errors %d" % (len(auditor.fixes), len(auditor.errors)))
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "TEXT":
            print("text", e.plain_text())
        elif kind == "MTEXT":
            print("text", e.plain_text())
        elif kind == "INSERT":
            for a in e.attribs:
                print("text", a.plain_text())


def palette():
    from ezdxf.colors import DXF_DEFAULT_COLORS
    for c in DXF_DEFAULT_COLORS:
        print("0x%06X" % c)


def background(path):
    import ezdxf
    doc = ezdxf.new("R2010")
    doc.layers.add("Épület", color=1)
    doc.layers.add("Út", color=5)
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Épület"})
    msp.add_circle((5, 5), 2, dxfattribs={"layer": "Út"})
    msp.add_arc((0, 0), 3, 0, 90, dxfattribs={"layer": "Út"})
    msp.add_ellipse((20, 20), major_axis=(4, 0), ratio=0.5, dxfattribs={"layer": "Út"})
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], close=True, dxfattribs={"layer": "Épület"})
    msp.add_text("Kőház ű", dxfattribs={"layer": "Épület", "height": 2.5, "insert": (3, 4), "rotation": 90})
    msp.add_mtext("Első\\Psor", dxfattribs={"layer": "Út", "char_height": 1.5, "insert": (7, 8)})
    msp.add_line((1, 1), (2, 2), dxfattribs={"layer": "Nincs"})  # not in the layer table
    blk = doc.blocks.new("FA")
    blk.add_circle((0, 0), 1)
    blk.add_line((-1, 0), (1, 0))
    msp.add_blockref("FA", (30, 30), dxfattribs={"layer": "Épület", "rotation": 30})
    doc.saveas(path)


def kvie(path):
    data = open(path, "rb").read()
    crc, count, version, dsize, doff, dcomp = struct.unpack_from("<IiiiiB", data, len(data) - 36)
    print("archive_crc_ok", zlib.crc32(data[:-36]) & 0xFFFFFFFF == crc)
    print("count", count)
    directory = data[doff:doff + dsize]
    if dcomp:
        directory = zlib.decompress(directory)
    for i in range(count):
        e = directory[i * 532:(i + 1) * 532]
        name = e[1:1 + e[0]].decode("cp1250")
        size, stored, off, ecrc, is_stored, level = struct.unpack_from("<iiiIBB", e, 512)
        raw = data[off:off + stored]
        body = raw if is_stored else zlib.decompress(raw)
        print("entry", name, "level", level, "crc_ok", zlib.crc32(body) & 0xFFFFFFFF == ecrc, "size_ok",
              len(body) == size)
        sys.stdout.write(body.decode("cp1250"))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "dxf":
        dxf(sys.argv[2])
    elif cmd == "palette":
        palette()
    elif cmd == "background":
        background(sys.argv[2])
    elif cmd == "audit":
        audit(sys.argv[2])
    elif cmd == "exploded":
        exploded(sys.argv[2])
    elif cmd == "texts":
        texts(sys.argv[2])
    elif cmd == "kvie":
        kvie(sys.argv[2])

#!/usr/bin/env python3
"""Prints what ezdxf reads from a coordinate export's DXF file, one line per entity."""
import sys

import ezdxf


def xyz(p):
    return "%.3f %.3f %.3f" % (p[0], p[1], p[2])


def main(path):
    doc = ezdxf.readfile(path)
    print("codepage", doc.encoding)
    # ezdxf adds DEFPOINTS to every document it loads; it is not in the file.
    names = {layer.dxf.name.upper() for layer in doc.layers} - {"DEFPOINTS"}
    print("layers", " ".join(sorted(names)))
    for e in doc.modelspace():
        layer = e.dxf.layer.upper()
        kind = e.dxftype()
        if kind == "INSERT":
            print("INSERT", layer, e.dxf.name, xyz(e.dxf.insert))
            for a in e.attribs:
                ins = a.dxf.insert
                print(" ATTRIB %s %s=%s %.3f %.3f h=%.3f" % (a.dxf.layer.upper(), a.dxf.tag, a.dxf.text,
                                                          ins[0], ins[1], a.dxf.height))
        elif kind == "POINT":
            print("POINT", layer, xyz(e.dxf.location))
        elif kind == "TEXT":
            ins = e.dxf.insert
            print("TEXT %s %s %.3f %.3f h=%.3f" % (layer, e.dxf.text, ins[0], ins[1], e.dxf.height))
        else:
            print(kind, layer)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Writes the footprint-position table of a KiCad 6 board the way KiCad's CSV position export lays it
out: Ref,Val,Package,PosX,PosY,Rot,Side, millimetres, Y negated (board Y grows downwards, the
export's upwards). Only the board file is read; no KiCad program is needed.

    make_positions.py /usr/share/kicad/demos/stickhub/StickHub.kicad_pcb > StickHub-all-pos.csv
"""
import re
import sys


def footprints(text):
    """Yields the text of each top-level (footprint ...) form."""
    start = 0
    while True:
        i = text.find("\n  (footprint ", start)
        if i < 0:
            return
        depth = 0
        j = i + 3
        in_string = False
        while j < len(text):
            c = text[j]
            if in_string:
                if c == "\\":
                    j += 1
                elif c == '"':
                    in_string = False
            elif c == '"':
                in_string = True
            elif c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        yield text[i + 3 : j + 1]
        start = j


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    rows = []
    for fp in footprints(text):
        head = re.match(r'\(footprint "([^"]*)"(?: locked)?(?: placed)? \(layer "([^"]*)"\)', fp)
        at = re.search(r"^    \(at ([-0-9.]+) ([-0-9.]+)(?: ([-0-9.]+))?\)", fp, re.M)
        ref = re.search(r'\(fp_text reference "([^"]*)"', fp)
        val = re.search(r'\(fp_text value "([^"]*)"', fp)
        package = head.group(1).split(":", 1)[-1]
        side = "top" if head.group(2) == "F.Cu" else "bottom"
        x, y = float(at.group(1)), float(at.group(2))
        rot = float(at.group(3) or 0) % 360.0
        rows.append((ref.group(1), val.group(1), package, x, -y, rot, side))
    # The export lists the footprints by reference, letters then numbers.
    def key(r):
        m = re.match(r"([A-Za-z_]*)(\d*)(.*)", r[0])
        return (m.group(1), int(m.group(2) or 0), m.group(3))

    print("Ref,Val,Package,PosX,PosY,Rot,Side")
    for r in sorted(rows, key=key):
        print('"%s","%s","%s",%.4f,%.4f,%.4f,%s' % r)


if __name__ == "__main__":
    main()

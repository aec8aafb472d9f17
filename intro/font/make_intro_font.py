#!/usr/bin/env python3
"""Builds the intro font block (intro_font.cpp) from the Hershey Roman Simplex font.

    intro/font/make_intro_font.py [path/to/futural.jhf] > intro/font/intro_font.cpp

The Hershey data comes with Debian's hershey-fonts-data package; the build
itself only needs the generated source. Layout of the block: gfx/stroke_font.h.

Glyphs: "!" to "~" from the Hershey font, with tighter side bearings so the
title lines fit the screen and a shorter hyphen; the umlauts are their base letters with two
short strokes above; the sharp s is drawn here; 0xDB fills its whole cell.
"""

import struct
import sys

JHF = "/usr/share/hershey-fonts/futural.jhf"

SIZE = 24          # nominal height in pixels
SCALE = (32, 32)   # font units are pixels
BLANK = 16         # advance of a blank
CAP_TOP = 0        # Hershey y -12 (top of the capitals) is our 0
BASELINE = 21
TOP = -4           # highest point: brackets and the capital umlauts' strokes
BOTTOM = 28        # lowest point: descenders and brackets
LEFT_BEARING = 2
RIGHT_BEARING = 2
MIN_ADVANCE = 6

ADVANCE, MOVE, DRAW = 0, 1, 2

# Code page 437 codes of the added characters.
UMLAUTS = {0x81: "u", 0x84: "a", 0x8E: "A", 0x94: "o", 0x99: "O", 0x9A: "U"}
SHARP_S = 0xE1
BLOCK = 0xDB


def read_jhf(path):
    """Glyphs of codes 32..127 in file order: (left, right, strokes)."""
    glyphs = []
    with open(path, encoding="ascii") as f:
        text = f.read().split("\n")
    # A glyph's record may continue on following lines; its vertex count tells.
    i = 0
    while i < len(text):
        line = text[i]
        i += 1
        if not line.strip():
            continue
        count = int(line[5:8])
        data = line[8:]
        while len(data) < 2 * count and i < len(text):
            data += text[i]
            i += 1
        left, right = ord(data[0]) - 82, ord(data[1]) - 82
        strokes, current = [], []
        for j in range(2, 2 * count, 2):
            pair = data[j:j + 2]
            if pair == " R":
                if current:
                    strokes.append(current)
                current = []
                continue
            current.append((ord(pair[0]) - 82, ord(pair[1]) - 82 + 12))
        if current:
            strokes.append(current)
        glyphs.append((left, right, strokes))
    return glyphs


def fit(strokes):
    """Moves the ink to the left bearing; returns (advance, strokes)."""
    xs = [x for s in strokes for x, _ in s]
    if not xs:
        return MIN_ADVANCE, []
    low, high = min(xs), max(xs)
    moved = [[(x - low + LEFT_BEARING, y) for x, y in s] for s in strokes]
    return max(high - low + LEFT_BEARING + RIGHT_BEARING, MIN_ADVANCE), moved


def ink_centre(strokes):
    xs = [x for s in strokes for x, _ in s]
    return (min(xs) + max(xs)) // 2


def with_umlaut(advance, strokes, capital):
    centre = ink_centre(strokes)
    top, bottom = (TOP, TOP + 2) if capital else (2, 4)
    dots = [[(centre - 3, top), (centre - 3, bottom)], [(centre + 3, top), (centre + 3, bottom)]]
    return advance, strokes + dots


def sharp_s():
    x = LEFT_BEARING
    stroke = [(x, 21), (x, 5), (x + 1, 2), (x + 3, 0), (x + 6, 0), (x + 8, 1), (x + 9, 3), (x + 9, 5),
              (x + 8, 7), (x + 6, 8), (x + 4, 9), (x + 7, 10), (x + 9, 12), (x + 10, 14), (x + 10, 17),
              (x + 9, 19), (x + 7, 21), (x + 4, 21), (x + 3, 20)]
    return 10 + LEFT_BEARING + RIGHT_BEARING, [stroke]


def block():
    return BLANK, [[(0, y), (BLANK - 1, y)] for y in range(TOP, BOTTOM + 1)]


def moves(advance, strokes):
    out = [(ADVANCE, advance, 0)]
    for s in strokes:
        out.append((MOVE,) + s[0])
        if len(s) == 1:
            out.append((DRAW,) + s[0])
        out.extend((DRAW,) + p for p in s[1:])
    return out


def build(path):
    hershey = read_jhf(path)
    glyphs = {}
    for code in range(0x21, 0x7F):
        glyphs[code] = fit(hershey[code - 32][2])
    # Hershey's "-" is a minus as wide as "+"; the title's words want a hyphen.
    glyphs[ord("-")] = fit([[(0, 12), (8, 12)]])
    for code, base in UMLAUTS.items():
        glyphs[code] = with_umlaut(*glyphs[ord(base)], capital=base.isupper())
    glyphs[SHARP_S] = sharp_s()
    glyphs[BLOCK] = block()

    data = bytearray()
    offsets = []
    for code in range(256):
        offsets.append(len(data))
        if code in glyphs:
            for op, x, y in moves(*glyphs[code]):
                data += struct.pack("<Bbbx", op, x, y)

    header = bytearray(100)
    header[0:8] = b"STROKE\x1a\x00"
    struct.pack_into("<HHHHHH", header, 8, 2, SIZE, SCALE[0], SCALE[1], BLANK, 0)
    struct.pack_into("<hhhhH", header, 20, CAP_TOP, BASELINE, BOTTOM, TOP, len(data))
    name = b"KORVENTA intro, after Hershey Roman Simplex"
    header[32:32 + len(name)] = name
    block_bytes = bytes(header) + struct.pack("<256H", *offsets) + bytes(data)
    return block_bytes, len(glyphs)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else JHF
    block_bytes, count = build(path)
    out = sys.stdout
    out.write("// Generated by intro/font/make_intro_font.py from the Hershey Roman Simplex\n")
    out.write("// font; do not edit. %d glyphs, %d bytes. See ACKNOWLEDGEMENT beside this file.\n\n"
              % (count, len(block_bytes)))
    out.write('#include "intro/font/intro_font.h"\n\nnamespace intro {\n\n')
    out.write("const char kIntroFontAcknowledgement[] =\n")
    for line in ["The Hershey Fonts were originally created by Dr. A. V. Hershey while working",
                 "at the U. S. National Bureau of Standards. The format of the Font data in this",
                 "distribution was originally created by James Hurt, Cognition, Inc., 900",
                 "Technology Park Drive, Billerica, MA 01821 (mit-eddie!ci-dandelion!hurt)."]:
        out.write('    "%s\\n"\n' % line)
    out.write("    ;\n\n")
    out.write("const uint8_t kIntroFont[%d] = {\n" % len(block_bytes))
    for i in range(0, len(block_bytes), 16):
        out.write("    " + " ".join("0x%02X," % b for b in block_bytes[i:i + 16]) + "\n")
    out.write("};\n\nconst size_t kIntroFontSize = sizeof kIntroFont;\n\n}  // namespace intro\n")


if __name__ == "__main__":
    main()

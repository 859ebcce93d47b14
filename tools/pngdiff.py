#!/usr/bin/env python3
"""Compares the PNG pictures of two directories pixel by pixel (8-bit RGB/RGBA, as the game
writes them): per picture, how many pixels differ and by how much at most.
    tools/pngdiff.py /tmp/shots-a /tmp/shots-b [--write-masks]"""
import os
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, w = 8, [], None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype not in (2, 6) or interlace:
                raise ValueError(path + ": only 8-bit RGB(A) without interlace")
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
    raw = zlib.decompress(b"".join(idat))
    stride = w * bpp
    out = bytearray(h * stride)
    prev = bytearray(stride)
    i = 0
    for y in range(h):
        ft = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if ft == 1:
                line[x] = (line[x] + a) & 255
            elif ft == 2:
                line[x] = (line[x] + b) & 255
            elif ft == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif ft == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pr) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return w, h, bpp, out


def main():
    a_dir, b_dir = sys.argv[1], sys.argv[2]
    worst = 0
    for name in sorted(os.listdir(a_dir)):
        if not name.endswith(".png"):
            continue
        pb = os.path.join(b_dir, name)
        if not os.path.exists(pb):
            print(f"{name}: missing in {b_dir}")
            worst = max(worst, 256)
            continue
        wa, ha, ba, da = read_png(os.path.join(a_dir, name))
        wb, hb, bb, db = read_png(pb)
        if (wa, ha, ba) != (wb, hb, bb):
            print(f"{name}: sizes differ")
            worst = max(worst, 256)
            continue
        diff, big = 0, 0
        for p in range(0, len(da), ba):
            d = max(abs(da[p + k] - db[p + k]) for k in range(3))
            if d:
                diff += 1
                big = max(big, d)
        worst = max(worst, big)
        print(f"{name}: {diff} of {wa * ha} pixels differ, by at most {big}")
    sys.exit(0 if worst == 0 else 1)


if __name__ == "__main__":
    main()

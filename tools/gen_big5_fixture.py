#!/usr/bin/env python3
"""Writes the BIG5 -> GBK reference mapping used by the conversion tests,
made by glibc's iconv (CP950 to GBK), an implementation independent of the
one that built the conversion data file.

One line per BIG5 first byte (0xA1..0xF9 without 0xC7, 0xC8): the first byte
in hex, then 157 entries for the trail bytes 0x40..0x7E, 0xA1..0xFE, each the
four hex digits of the GBK pair or "----" when iconv has no GBK character.

Usage: tools/gen_big5_fixture.py > tests/textcore/data/big5_to_gbk_iconv.txt
"""
import subprocess

codes = [(a, b) for a in range(0xA1, 0xFA) if a not in (0xC7, 0xC8)
         for b in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))]
data = b"".join(bytes([a, b]) + b"\n" for a, b in codes)
r = subprocess.run(["iconv", "-c", "-f", "CP950", "-t", "GBK"], input=data,
                   capture_output=True)
lines = r.stdout.split(b"\n")
assert len(lines) == len(codes) + 1
row = None
out = []
for (a, b), g in zip(codes, lines):
    if a != row:
        out.append("%02X" % a)
        row = a
    out[-1] += " " + (g.hex().upper() if len(g) == 2 else "----")
print("\n".join(out))

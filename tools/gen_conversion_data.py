#!/usr/bin/env python3
"""Builds the conversion data file ZOZAVAV1.OVI delivered beside the program.

Layout: a directory of five 32-bit little-endian file offsets (entry n is the
start of table n, entry n + 1 the start of the next, the last one the end of
the file); at each table's start a 32-bit length L that counts itself and the
table bytes; every table byte at file offset p is stored XOR-ed with
(p AND 0xFF) XOR 0x3D.

  table 0  simplified/traditional pairs: n 16-bit simplified characters
           (GB2312), then their n traditional counterparts (GBK characters
           outside GB2312), first byte in the low byte of each entry.
  table 1  BIG5 to GBK: 157 16-bit entries per BIG5 first byte 0xA1..0xF9
           (without 0xC7 and 0xC8), trail bytes 0x40..0x7E then 0xA1..0xFE;
           an entry of 0 has no GBK equivalent.
  table 2, 3  the two program stubs of self-extracting packages; taken from
           --stub2/--stub3 when given, else left as 4-byte tables (which the
           program treats as absent).

Sources (none written by us):
  * BIG5: Python's cp950 codec (the Windows BIG5 code page) decoded, then
    encoded with Python's gbk codec.
  * Simplified/traditional: the OpenCC character conversions of Debian's
    `opencc` package (s2t for every GB2312 character; t2s adds the reverse
    pairs of the other traditional characters of GBK).

Usage: tools/gen_conversion_data.py [-o textcore/data/ZOZAVAV1.OVI]
       (needs the `opencc` command: apt-get install -y opencc)
"""
import argparse
import struct
import subprocess
import sys


def gbk_pair(ch):
    """The two GBK bytes of a character, or None."""
    try:
        b = ch.encode("gbk")
    except UnicodeEncodeError:
        return None
    return b if len(b) == 2 else None


def in_gb2312(pair):
    return pair[0] >= 0xA1 and pair[1] >= 0xA1


def big5_table():
    out = bytearray()
    for a in range(0xA1, 0xFA):
        if a in (0xC7, 0xC8):
            continue
        for b in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            try:
                ch = bytes([a, b]).decode("cp950")
            except UnicodeDecodeError:
                ch = None
            g = gbk_pair(ch) if ch and len(ch) == 1 else None
            out += bytes(g) if g else b"\0\0"
    assert len(out) == 87 * 157 * 2
    return bytes(out)


def opencc(config, chars):
    """Converts each character on a line of its own; returns the results."""
    text = "\n".join(chars) + "\n"
    r = subprocess.run(["opencc", "-c", config], input=text.encode("utf-8"),
                       capture_output=True, check=True)
    res = r.stdout.decode("utf-8").split("\n")
    assert len(res) >= len(chars), (len(res), len(chars))
    return res[: len(chars)]


def simp_trad_table():
    # Every GB2312 hanzi, rows 0xB0..0xF7.
    simp = []
    for a in range(0xB0, 0xF8):
        for b in range(0xA1, 0xFF):
            try:
                simp.append(bytes([a, b]).decode("gb2312"))
            except UnicodeDecodeError:
                pass
    first, second = [], []
    seen_trad = set()
    for s, t in zip(simp, opencc("s2t.json", simp)):
        if len(t) != 1 or t == s:
            continue
        tp, sp = gbk_pair(t), gbk_pair(s)
        if not tp or not sp or in_gb2312(tp) or tp in seen_trad:
            continue
        first.append(sp)
        second.append(tp)
        seen_trad.add(tp)
    # Traditional characters of GBK outside GB2312 that s2t does not produce
    # (variants): their t2s simplified form, searched from the traditional
    # half only, so the simplified-to-traditional direction is unchanged.
    trad = []
    for a in range(0x81, 0xFF):
        for b in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            pair = bytes([a, b])
            if in_gb2312(pair) or 0xA1 <= a <= 0xA9:
                continue
            try:
                ch = pair.decode("gbk")
            except UnicodeDecodeError:
                continue
            if len(ch) == 1 and pair not in seen_trad:
                trad.append(ch)
    for t, s in zip(trad, opencc("t2s.json", trad)):
        if len(s) != 1 or s == t:
            continue
        sp, tp = gbk_pair(s), gbk_pair(t)
        if not sp or not tp or not in_gb2312(sp) or sp[0] < 0xB0:
            continue
        first.append(sp)
        second.append(tp)
        seen_trad.add(tp)
    return b"".join(first) + b"".join(second)


def build(tables):
    count = len(tables)
    offsets = []
    pos = 4 * (count + 1)
    for t in tables:
        offsets.append(pos)
        pos += 4 + len(t)
    offsets.append(pos)
    out = bytearray(struct.pack("<%dI" % (count + 1), *offsets))
    for start, t in zip(offsets, tables):
        assert len(out) == start
        out += struct.pack("<I", 4 + len(t))
        p = start + 4
        for i, byte in enumerate(t):
            out.append(byte ^ (((p + i) & 0xFF) ^ 0x3D))
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-o", "--output", default="textcore/data/ZOZAVAV1.OVI")
    ap.add_argument("--stub2", help="program stub of table 2")
    ap.add_argument("--stub3", help="program stub of table 3")
    args = ap.parse_args()
    stubs = []
    for name in (args.stub2, args.stub3):
        stubs.append(open(name, "rb").read() if name else b"")
    t0 = simp_trad_table()
    t1 = big5_table()
    data = build([t0, t1] + stubs)
    with open(args.output, "wb") as f:
        f.write(data)
    print("%s: %d pairs, BIG5 table %d entries (%d mapped), %d bytes"
          % (args.output, len(t0) // 4, len(t1) // 2,
             sum(1 for i in range(0, len(t1), 2) if t1[i:i + 2] != b"\0\0"),
             len(data)), file=sys.stderr)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Seeds of the line-record fuzz target (fuzz/corpus/line_records).

The first byte of an inline-item seed chooses the item type (byte % 11) and
whether a cell stands before the code (bit 7); the rest is the argument text.
The other seeds are an attribute delta record and a range parameter block.

    python3 tools/gen_line_records_corpus.py fuzz/corpus/line_records
"""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/line_records"
os.makedirs(out, exist_ok=True)

seeds = {
    "rect": b"\x07\x01,2,1,(1,2,3)",
    "gradient": b"\x05\x01,2,-3,(255,0,0),(),(0,0,255)",
    "gradient_rect": b"\x08\x01,2,0,50,7",
    "link": b"\x0912,abc",
    "picture": b"\x03a.bmp,1,2,-3,4",
    # offset 22 size 2, offset 24 size 4, end byte
    "delta": b"\x16\x02\x03\x01\x18\x04\x01\x02\x03\x04\xff",
    # an FCC record with two colours, then a BC record
    "range_params": struct.pack("<iiii", 3, 1, 7, 32) + struct.pack("<ii", 1, 2)
    + struct.pack("<II", 0xFF, 0xFF00) + struct.pack("<iiiiI", 5, 2, 11, 20, 0x123456),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

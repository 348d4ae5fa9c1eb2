#!/usr/bin/env python3
"""Writes the seeds of the page-format fuzz target into fuzz/corpus/page_format.

The first byte of a seed picks the reader (0 stored page format, 1 stored
print options, 2 flat page-format block); the rest is that reader's input.
Run from the source root: python3 tools/gen_page_format_corpus.py
"""
import os
import struct

d = os.path.join('fuzz', 'corpus', 'page_format')
os.makedirs(d, exist_ok=True)

head = struct.pack('<6i', 2100, 2969, 0, 0, 0x7FFFFFFF, 10) + b'\0' * 260
head += struct.pack('<4i', 230, 230, 230, 230)
head += struct.pack('<11i', 0, 0, 0, 0, 0, 50, 5, 100, 100, 100, 100)
line = struct.pack('<IIdiI', 0xFF, 0, 1.5, 2, 0)
pf = struct.pack('<H', 0x5050) + head + line + line + b'\0' * 120
pf += struct.pack('<hhii', 1, 2, 0, 0) + struct.pack('<ii8I', 1, 2, 0xFF, 0xFF00, 0, 0, 0, 0, 0, 0)
pf += struct.pack('<Hi', 0x4244, 1) + struct.pack('<IH', 4, 0) + bytes([3, 0, 0, 0]) + struct.pack('<IH', 0xFFFFFFFF, 0)
open(os.path.join(d, 'stored_page_format'), 'wb').write(b'\x00' + pf)

pi = struct.pack('<H6i', 0x4550, 0x2000801, 1, 1, -1, 0, 10) + struct.pack('<hhhh', 256, 1500, 2500, 1)
pi += struct.pack('<6i', -1, -1, 100, 100, -1, -1) + b'\0' * 120
open(os.path.join(d, 'print_options'), 'wb').write(b'\x01' + pi)

old = struct.pack('<H6i', 0x4450, 0x801, 1, 1, -1, 0, 10) + b'\0' * 16 + struct.pack('<i', 2) + b'ab' + struct.pack('<i', 0)
open(os.path.join(d, 'print_options_old'), 'wb').write(b'\x04' + old)

open(os.path.join(d, 'flat_block'), 'wb').write(b'\x02' + head + line + line)

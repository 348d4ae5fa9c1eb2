#!/usr/bin/env python3
"""Seed inputs for fuzz/fuzz_binary_part: small document binary parts in the
plain and packed (uncoded) forms, with a template trailer and a kept object
of a class the program cannot make. The last byte of each seed steers the
fuzz target (bit 0 packed reading, bits 1-2 coding, bit 4 Shift held).

    python3 tools/gen_binary_part_corpus.py fuzz/corpus/binary_part
"""
import os
import struct
import sys


def le32(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def segment(tag, data):
    return le32(tag, len(data)) + data


def xor_fold(data):
    acc = [0, 0, 0, 0]
    for i, b in enumerate(data):
        acc[i % 4] ^= b
    return bytes(acc)


def body(template=False):
    b = segment(0x00EFADE0, le32(0x11223344))
    # An object of class 5 whose head is a 0x1103 stream without properties.
    head = le32(0x1103, 5, 0x43F, 0, 10, 20, 300, 400, 1, 2, 0, 0xFFFFFFFF)
    b += segment(0x000EFAD1, le32(5) + head + b"tail")
    b += segment(0x00EFAD31, b"\xff\xff\x01\x00item")
    b += segment(0x00EFADF5, b"newer")
    if not template:
        b += le32(0xEFADD0C1)
    return b


def plain_form(b):
    return le32(0x00EFADE1, 8, len(b)) + xor_fold(b) + b


def trailer():
    strings = [b"page", b"print", b"title", b"T.VTP"]
    t = le32(0x00EFADC2) + bytes(48) + b"".join(le32(len(s)) + s for s in strings)
    return t + le32(len(t), 0x00EFADC1)


def main(out):
    os.makedirs(out, exist_ok=True)
    text = b"line one\r\n"
    magic = b"\x1a" + le32(0xEFADD0C4)
    seeds = {
        "plain": text + magic + plain_form(body()) + b"\x00",
        "packed": text + magic + le32(0x00EFADE2, 8, len(body()) + 16, len(body()) + 16)
        + plain_form(body()) + b"\x01",
        "template": text + magic + plain_form(body(True)) + trailer() + b"\x00",
        "newer_magic": text + b"\x1a" + le32(0xEFADD0C6) + plain_form(body()) + b"\x10",
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])

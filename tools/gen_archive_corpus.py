#!/usr/bin/env python3
"""Writes the seed corpus of the archive fuzz target: archives of strings,
string arrays, counts and memory blobs in the program's stored forms.

Usage: tools/gen_archive_corpus.py fuzz/corpus/archive
"""
import os
import struct
import sys


def string(b):
    return struct.pack('<I', len(b)) + b


def count(n):
    return struct.pack('<H', n) if n < 0xFFFF else struct.pack('<HI', 0xFFFF, n)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    gbk = '中文表格'.encode('gbk')
    seeds = {
        'string': bytes([0]) + string(b'hello') + bytes([0]) + string(b''),
        'gbk_string': bytes([0]) + string(gbk),
        'array': bytes([1]) + count(3) + string(b'a') + string(gbk) + string(b''),
        'long_count': bytes([2]) + count(0x12345) + bytes([7]),
        'overlong_string': bytes([0]) + struct.pack('<I', 0x8000) + b'x' * 16,
        'seek_skip': bytes([3]) + struct.pack('<H', 2) + bytes([4]) + struct.pack('<h', 3) + b'abcdef',
        'blob': struct.pack('<I', 2) + string(b'q') + string(b''),
        'numbers': bytes([5]) + struct.pack('<Id', 0xEFADD0C4, 1.5) + bytes([6, 7]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus/archive')

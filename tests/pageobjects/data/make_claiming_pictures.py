#!/usr/bin/env python3
"""Writes picture files that claim far more pixels than their bytes hold
(the tests of the picture decoders and of CPic refuse them at once), and a
dense file that holds what it claims (which they still read). Python's
struct and zlib make them.

claims_8000.gif (44 bytes): an 8000 x 8000 screen and image whose data the
end of the file cuts short (a sub-block of 5 bytes, then nothing).
claims_8000.png: a one-bit 8000 x 8000 PNG whose pixel data hold one row.
claims_8000.jpg: a grey 8000 x 8000 baseline JPEG with its tables and a few
bytes of coded blocks.
claims_8000.bmp: a one-bit 8000 x 8000 BMP with a few bytes of rows.
claims_32767.pcx: a monochrome PCX of the DOS version claiming 32767 x 32767
pixels, with two bytes of data.
white_3000.png: a one-bit 3000 x 3000 white PNG, every row coded and
compressed by zlib at its best (2355 pixels a byte): still a picture.
"""
import struct
import zlib


def gif():
    header = b'GIF89a' + struct.pack('<HH', 8000, 8000) + bytes([0x80, 0, 0])
    table = bytes([255, 0, 0, 0, 255, 0])
    control = bytes([0x21, 0xF9, 4, 0, 0, 0, 0, 0])
    descriptor = b'\x2c' + struct.pack('<HHHH', 0, 0, 8000, 8000) + b'\x00'
    data = bytes([2, 5, 0x04, 0, 0, 0, 0])
    return header + table + control + descriptor + data


def png_chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, rows):
    row = b'\x00' + b'\xff' * ((width + 7) // 8)
    ihdr = struct.pack('>IIBBBBB', width, height, 1, 0, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', ihdr) + png_chunk(b'IDAT', zlib.compress(row * rows, 9)) +
            png_chunk(b'IEND', b''))


def jpeg():
    def segment(marker, body):
        return bytes([0xFF, marker]) + struct.pack('>H', len(body) + 2) + body

    quant = segment(0xDB, b'\x00' + b'\x01' * 64)
    frame = segment(0xC0, bytes([8]) + struct.pack('>HH', 8000, 8000) + bytes([1, 1, 0x11, 0]))
    # One code of one bit in each table: DC difference 0, and end of block.
    dc = segment(0xC4, bytes([0x00, 1] + [0] * 15 + [0]))
    ac = segment(0xC4, bytes([0x10, 1] + [0] * 15 + [0]))
    scan = segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    return b'\xff\xd8' + quant + frame + dc + ac + scan + b'\x00' * 8 + b'\xff\xd9'


def bmp():
    rows = b'\xff' * 8
    info = struct.pack('<IiiHHIIiiII', 40, 8000, 8000, 1, 1, 0, 0, 3780, 3780, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    offset = 14 + len(info) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + info + palette + rows


def pcx():
    header = bytearray(128)
    header[0:4] = bytes([0x0A, 0x03, 0x01, 0x01])
    header[4:12] = struct.pack('<HHHH', 0, 0, 32767, 32767)
    header[65] = 1
    header[66:68] = struct.pack('<H', 4096)
    return bytes(header) + bytes([0xC2, 0xFF])


def write(name, data):
    with open(name, 'wb') as out:
        out.write(data)


write('claims_8000.gif', gif())
write('claims_8000.png', png(8000, 8000, 1))
write('claims_8000.jpg', jpeg())
write('claims_8000.bmp', bmp())
write('claims_32767.pcx', pcx())
write('white_3000.png', png(3000, 3000, 3000))

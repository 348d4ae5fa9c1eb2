#!/usr/bin/env python3
"""Writes the GIFs with a large logical screen that the animation player's
tests use. Each image codes a single pixel (clear code, one index, end code)
and leaves the rest of its area to the decoder: tiny files that claim the
largest pictures.

screen_8000.gif (66 bytes): an 8000 x 8000 screen, two 8000 x 8000 images
kept under their area (disposal 3), red then lime in the top-left pixel.
screen_8192.gif (43 bytes): an 8192 x 8192 screen and image, disposal 3,
delay 1 (10 ms).
screen_8192_filled.gif: an 8192 x 8192 screen and image whose data fill it
with lime: codes that each repeat the string before them one longer (the
longest strings the code table makes), the table cleared when it is full.
filled_4096_two.gif: a 4096 x 4096 screen and two images that fill it the
same way, red then lime, kept (disposal 1) and shown without a delay (the
player's 50 ms).
"""
import struct


def image(width, height, index, delay):
    control = bytes([0x21, 0xF9, 4, 3 << 2]) + struct.pack('<H', delay) + bytes([0, 0])
    descriptor = b'\x2c' + struct.pack('<HHHH', 0, 0, width, height) + b'\x00'
    # Minimum code size 2: codes of 3 bits, clear 4, end 5.
    codes = 4 | (index << 3) | (5 << 6)
    data = bytes([2, 2]) + struct.pack('<H', codes) + b'\x00'
    return control + descriptor + data


def filled(width, height, index):
    """An image of `width` x `height` pixels, all `index`, in as few codes
    as the LZW table allows."""
    out, bits, value = bytearray(), 0, 0

    def put(code, size):
        nonlocal bits, value
        value |= code << bits
        bits += size
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8

    total, need = 0, width * height
    while total < need:
        put(4, 12 if total else 3)  # clear: 3 bits at the start, 12 after a full table
        put(index, 3)
        total += 1
        size, nxt = 3, 6
        for code in range(6, 4096):
            put(code, size)
            total += code - 6 + 2
            nxt += 1
            if nxt >= (1 << size) and size < 12:
                size += 1
    put(5, 12)  # end
    if bits:
        out.append(value & 0xFF)
    data = bytearray([2])
    for at in range(0, len(out), 255):
        chunk = out[at:at + 255]
        data += bytes([len(chunk)]) + chunk
    data += b'\x00'
    descriptor = b'\x2c' + struct.pack('<HHHH', 0, 0, width, height) + b'\x00'
    return descriptor + bytes(data)


def control(delay, disposal):
    return bytes([0x21, 0xF9, 4, disposal << 2]) + struct.pack('<H', delay) + bytes([0, 0])


def gif(width, height, images):
    header = b'GIF89a' + struct.pack('<HH', width, height) + bytes([0x80, 0, 0])
    table = bytes([255, 0, 0, 0, 255, 0])  # red, lime
    return header + table + b''.join(images) + b'\x3b'


def write(name, data):
    with open(name, 'wb') as out:
        out.write(data)


write('screen_8000.gif', gif(8000, 8000, [image(8000, 8000, 0, 10), image(8000, 8000, 1, 10)]))
write('screen_8192.gif', gif(8192, 8192, [image(8192, 8192, 0, 1)]))
write('screen_8192_filled.gif', gif(8192, 8192, [filled(8192, 8192, 1)]))
write('filled_4096_two.gif',
      gif(4096, 4096, [control(0, 1) + filled(4096, 4096, 0), control(0, 1) + filled(4096, 4096, 1)]))

#!/usr/bin/env python3
"""Second, independent rendering of the coded-file key derivation, used once
to make the known answers of tests/document/files/coded_header_test.cpp:
   python3 tools/coded_key_vectors.py
Prints, per case, the 16-byte key and the 84-byte header of kind 8."""

M = 0xFFFFFFFF


def derive_key128(w, n):
    w = bytearray(w)
    p = 0
    for i in range(n, 32):
        w[i] ^= w[p]
        p = p + 1 if p + 1 < n else 0
    key = bytearray(((15 * i + w[i]) & 0xFF) ^ w[31 - i] for i in range(16))
    W = [int.from_bytes(w[4 * j:4 * j + 4], 'little') for j in range(8)]
    K = [int.from_bytes(key[4 * j:4 * j + 4], 'little') for j in range(4)]
    rounds = 1 if n == 0 or (n == 1 and w[0] == ord('@')) else ((K[0] & 0x5FFFF) | 0x40000)
    for r in range(1, rounds + 1):
        t = (r * 0xEFAD2000) & M
        for k in K:
            t ^= k
        for j in range(7, -1, -1):
            t ^= W[j]; W[j] = t
        t = (r * 0x3B7D14E5 + sum(K)) & M
        for j in range(8):
            t ^= W[j]; W[j] = t
        t = (r * 0x52C0A7F3) & M
        t = (t + K[0]) & M; t ^= K[1]; t = (t + K[2]) & M; t ^= K[3]
        for j in range(7, -1, -1):
            t = (t + W[j]) & M; W[j] = t
        t = (r * 0xE4A93C07) & M
        t ^= K[0]; t = (t + K[1]) & M; t ^= K[2]; t = (t + K[3]) & M
        for j in range(8):
            t = (t + W[j]) & M; W[j] = t
        t = (r * 0x7F05B2D9) & M
        for x in W:
            t ^= x
        for j in range(3, -1, -1):
            t ^= K[j]; K[j] = t
        t = (r * 0x2A8E47B1 + sum(W)) & M
        for j in range(4):
            t ^= K[j]; K[j] = t
        t = (r * 0x61F3D08C) & M
        for j in range(8):
            t = (t + W[j]) & M if j % 2 == 0 else t ^ W[j]
        for j in range(3, -1, -1):
            t = (t + K[j]) & M; K[j] = t
        t = (r * 0x0C5B9A47) & M
        for j in range(8):
            t = t ^ W[j] if j % 2 == 0 else (t + W[j]) & M
        for j in range(4):
            t = (t + K[j]) & M; K[j] = t
    wout = b''.join(x.to_bytes(4, 'little') for x in W)
    kout = b''.join(x.to_bytes(4, 'little') for x in K)
    return wout, kout


def header8(password, salt):
    pw = password.upper().encode('ascii')
    w = bytearray(salt)
    w[:len(pw)] = pw
    wout, key = derive_key128(w, len(pw))
    ver = bytes(wout[i] ^ salt[31 - i] for i in range(32))
    return b'\x07\x07\x07EFAD2000-Zip-file' + bytes(salt) + ver, key


def main():
    cases = [
        ("abc", bytes((i * 7 + 3) & 0xFF for i in range(32))),
        ("@", bytes(range(32))),
        ("", bytes(0xA5 for _ in range(32))),
        ("Pass Word~99", bytes((0xF0 - i * 5) & 0xFF for i in range(32))),
    ]
    for pw, salt in cases:
        head, key = header8(pw, salt)
        print(repr(pw))
        print('  key     ', key.hex())
        print('  verifier', head[52:].hex())


if __name__ == '__main__':
    main()

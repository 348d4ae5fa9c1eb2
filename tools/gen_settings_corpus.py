#!/usr/bin/env python3
"""Seeds for the settings fuzz target: stored recent-string lists and profile
texts. Run from the source root: python3 tools/gen_settings_corpus.py"""
import os
import struct

OUT = os.path.join("fuzz", "corpus", "settings")
MAGIC = 0xEFADD0C4


def recent(lists):
    body = struct.pack("<I", len(lists))
    for strings in lists:
        body += struct.pack("<I", len(strings))
        for s in strings:
            body += struct.pack("<I", len(s)) + s
    return struct.pack("<II", MAGIC, 8 + len(body)) + body


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


os.makedirs(OUT, exist_ok=True)
write("recent_fresh", recent([[b"EFAD2000.PRO"]] + [[]] * 6))
write("recent_gbk", recent([[b"A.PRO", b""], ["文件一.vtd".encode("gbk"), "目录\\二.vtd".encode("gbk")],
                            [], [], [], [], [b"\x00x"]]))
bad = bytearray(recent([[b"x"]] * 7))
bad[12 + 2 * 9:12 + 2 * 9 + 4] = struct.pack("<I", 0x8000)  # list 2's count out of range
write("recent_bad_count", bytes(bad))
write("profile_text", ("[SysInfo]\nSysInfoSave=x:c4d0adef00ff\nName=s:" + "设置" + "\\x3d\\x0a\nCount=n:-12\n"
                       "\n[其他]\r\nbad=x:abc\nworse=s:\\x4\n[unclosed\nlost=n:1\n").encode("gbk"))

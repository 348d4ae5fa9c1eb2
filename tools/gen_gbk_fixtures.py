#!/usr/bin/env python3
"""Generates the GBK text fixtures of tests/textcore/data:

  table_line_arms.txt   every pair 0xA9A4..0xA9EF decoded with the C
                        library's iconv "CP936" (checked against Python's gbk
                        codec), with the four arm weights read from the
                        character's Unicode name (LIGHT = 1, HEAVY = 2; UP,
                        DOWN, LEFT, RIGHT, HORIZONTAL, VERTICAL). Columns:
                        GBK code, code point, right, up, left, down, dashed
                        flag, name.
  zh_CN_sample.gbk      Chinese text: the translated messages of a Debian
                        message catalogue, one message line a line, converted
                        to CP936 by iconv; lines iconv cannot convert are
                        left out.

Run from the source root:
  python3 tools/gen_gbk_fixtures.py /usr/share/locale/zh_CN/LC_MESSAGES/coreutils.mo
(needs msgunfmt from gettext and iconv from the C library).
"""
import subprocess
import sys
import unicodedata

OUT = "tests/textcore/data/"
SAMPLE_LIMIT = 24000  # bytes of sample text


def iconv(data, frm, to):
    r = subprocess.run(["iconv", "-f", frm, "-t", to], input=data, capture_output=True)
    return r.stdout if r.returncode == 0 else None


def arms_from_name(name):
    words = name.replace("BOX DRAWINGS ", "").split(" AND ")
    first = words[0].split()
    common = None
    if first[0] in ("LIGHT", "HEAVY"):
        common = first[0]
        words[0] = " ".join(first[1:])
    arms = {"RIGHT": 0, "UP": 0, "LEFT": 0, "DOWN": 0}
    for part in words:
        tokens = part.split()
        weight = common
        if tokens and tokens[-1] in ("LIGHT", "HEAVY"):
            weight = tokens.pop()
        value = {"LIGHT": 1, "HEAVY": 2}[weight]
        for t in tokens:
            if t == "HORIZONTAL":
                arms["LEFT"] = arms["RIGHT"] = value
            elif t == "VERTICAL":
                arms["UP"] = arms["DOWN"] = value
            elif t in arms:
                arms[t] = value
            elif t in ("TRIPLE", "QUADRUPLE", "DASH", "DOUBLE"):
                pass
            else:
                raise SystemExit("unexpected word in " + name)
    return arms["RIGHT"], arms["UP"], arms["LEFT"], arms["DOWN"]


def table_line_arms():
    lines = []
    for second in range(0xA4, 0xF0):
        pair = bytes([0xA9, second])
        wide = iconv(pair, "CP936", "UTF-16LE")
        ch = wide.decode("utf-16-le")
        assert ch == pair.decode("gbk"), hex(second)
        name = unicodedata.name(ch)
        r, u, l, d = arms_from_name(name)
        dashed = 1 if "DASH" in name else 0
        lines.append("A9%02X %04X %d %d %d %d %d %s" % (second, ord(ch), r, u, l, d, dashed, name))
    with open(OUT + "table_line_arms.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


def sample(mo):
    po = subprocess.run(["msgunfmt", mo], capture_output=True, check=True).stdout.decode("utf-8")
    texts, current, in_str = [], [], False
    for line in po.splitlines():
        if line.startswith("msgstr"):
            in_str = True
            current = [line[line.index('"'):]]
        elif line.startswith('"') and in_str:
            current.append(line)
        else:
            if in_str and current:
                texts.append("".join(eval(s) for s in current))
            in_str = False
            current = []
    if in_str and current:
        texts.append("".join(eval(s) for s in current))
    out = bytearray()
    for text in texts:
        for line in text.split("\n"):
            line = line.replace("\t", " ").rstrip("\r")
            if not line or not any(ord(c) > 0x7F for c in line):
                continue
            gbk = iconv(line.encode("utf-8"), "UTF-8", "CP936")
            if gbk is None:
                continue
            if len(out) + len(gbk) + 1 > SAMPLE_LIMIT:
                break
            out += gbk + b"\n"
    with open(OUT + "zh_CN_sample.gbk", "wb") as f:
        f.write(bytes(out))


if __name__ == "__main__":
    table_line_arms()
    sample(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/locale/zh_CN/LC_MESSAGES/coreutils.mo")

#!/usr/bin/env python3
"""Generates the GBK fixtures of tests/editing/data for the block, reform and
re-flow tests:

  ruled_tables.gbk  two ruled tables drawn with Unicode box-drawing
                    characters (written below in UTF-8), with a text line
                    before, between and after them, converted to CP936 by
                    iconv. Lines end in CR LF.
  zh_article.gbk    paragraphs of real Chinese text: the translated messages
                    of Debian's apt catalogue as tests/textcore/data/
                    zh_paragraphs.gbk holds them (one message a line), four
                    messages a paragraph, each paragraph broken into lines
                    of about 24 to 44 display columns (only after a Chinese
                    character or at a blank, so no word is split); body
                    lines start with 4 blanks, first lines with 8. Lines end
                    in CR LF; the GBK bytes are those of the source file.

Run from the source root:
  python3 tools/gen_block_fixtures.py
(needs iconv from the C library).
"""
import subprocess

OUT = "tests/editing/data/"

TABLES = """\
商品清单如下:
┌──┬──────┬────┐
│名称│数量        │单价    │
├──┼──────┼────┤
│苹果│12          │3.50    │
│香蕉│7           │2.00    │
│葡萄│120         │8.80    │
└──┴──────┴────┘

说明表:
┏━━━┯━━━━━━━━━━┓
┃编号  │说明                ┃
┠───┼──────────┨
┃1     │表格单元里的文字也是┃
┃      │一段话，排版时按单元┃
┃      │的宽度重新折行，不再┃
┃2     │  第二段            ┃
┗━━━┷━━━━━━━━━━┛
表后的文字。
"""


def iconv(data, frm, to):
    r = subprocess.run(["iconv", "-f", frm, "-t", to], input=data, capture_output=True, check=True)
    return r.stdout


def units(gbk):
    """The characters of a GBK line as byte strings."""
    i = 0
    out = []
    while i < len(gbk):
        n = 2 if gbk[i] >= 0x80 and i + 1 < len(gbk) else 1
        out.append(gbk[i:i + n])
        i += n
    return out


def break_lines(text, widths):
    """Breaks GBK text into lines of about the given widths (cycled): after a
    double-byte character or at a blank, never inside a run of ASCII."""
    lines = []
    line = b""
    width = 0
    k = 0
    for u in units(text):
        line += u
        width += len(u)
        target = widths[k % len(widths)]
        if width >= target and (len(u) == 2 or u == b" "):
            lines.append(line.rstrip(b" "))
            line = b""
            width = 0
            k += 1
    if line.strip(b" "):
        lines.append(line.rstrip(b" "))
    return lines


def main():
    # Every row of a table is as wide as its rules (a double-byte character
    # two display columns).
    for block in TABLES.split("\n\n"):
        rows = [r for r in block.splitlines() if r and r[0] in "┌│├└┏┃┠┗"]
        widths = {len(r.encode("gbk")) for r in rows}
        assert len(widths) == 1, rows
    tables = iconv(TABLES.replace("\n\n", "\n").encode("utf-8"), "UTF-8", "CP936")
    with open(OUT + "ruled_tables.gbk", "wb") as f:
        f.write(tables.replace(b"\n", b"\r\n"))

    with open("tests/textcore/data/zh_paragraphs.gbk", "rb") as f:
        sentences = [s.rstrip(b"\r") for s in f.read().split(b"\n") if s.strip()]
    out = []
    widths = [36, 44, 24, 40, 30]
    for p in range(6):
        text = b"".join(sentences[p * 4:p * 4 + 4])
        for i, line in enumerate(break_lines(text, widths[p:] + widths[:p])):
            out.append((b" " * 8 if i == 0 else b" " * 4) + line)
    with open(OUT + "zh_article.gbk", "wb") as f:
        f.write(b"\r\n".join(out) + b"\r\n")


if __name__ == "__main__":
    main()

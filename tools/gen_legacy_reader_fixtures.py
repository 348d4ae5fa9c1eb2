#!/usr/bin/env python3
"""Makes the text files the old-version document reader tests load, from
Debian's Chinese message catalogues, with iconv doing every encoding, and
the lines the reader must give back, from Python's own decoding.

  zh_cn_crlf.txt, zh_cn_lf.txt, zh_cn_cr.txt   grep's zh_CN messages in CP936
                                                with CR LF, LF and lone-CR ends
  zh_cn_utf16.txt                               the same lines in UTF-16LE with
                                                a byte order mark, CR LF ends
  zh_tw_big5.txt                                sed's zh_TW messages in BIG5
  *.expected                                    one line a line read: "H " or
                                                "S " (hard or soft end), then
                                                the text in UTF-8

The expected lines follow the reader's line handling: trailing blanks are cut,
a full-width space becomes two blanks, UTF-16 lines come in pieces that end
softly once 100 GBK bytes are stored (blanks that end a piece begin the next
one), BIG5 text is converted to GBK.

Usage: tools/gen_legacy_reader_fixtures.py tests/document/data/legacy
"""
import gettext
import os
import subprocess
import sys

LOCALE = "/usr/share/locale"


def catalogue_lines(locale, domain, codec, limit):
    with open(os.path.join(LOCALE, locale, "LC_MESSAGES", domain + ".mo"), "rb") as f:
        cat = gettext.GNUTranslations(f)._catalog
    lines = []
    for key in sorted(cat, key=lambda k: str(k)):
        for line in cat[key].split("\n"):
            line = line.rstrip()
            if not line or "\t" in line or not any(ord(c) > 0x2E00 for c in line):
                continue
            try:
                encoded = line.encode(codec)
            except UnicodeEncodeError:
                continue
            if len(encoded) > 300 or line in lines:
                continue
            lines.append(line)
            if len(lines) == limit:
                return lines
    return lines


def iconv(text, to):
    r = subprocess.run(["iconv", "-f", "UTF-8", "-t", to], input=text.encode("utf-8"),
                       capture_output=True, check=True)
    return r.stdout


def cleaned(text):
    return text.replace("\u3000", "  ").rstrip(" ")


def pieces(line, maximum=100):
    """A line as the UTF-16 reader delivers it: soft pieces of at least
    `maximum` GBK bytes, then the hard rest (possibly empty)."""
    out, cur, n = [], "", 0
    for ch in line:
        cur += ch
        n += len(ch.encode("gbk"))
        if n >= maximum:
            out.append(("S", cur))
            cur, n = "", 0
    out.append(("H", cur))
    return out


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def expected(entries):
    """The lines as read: trailing blanks are cut, except that blanks ending a
    soft piece the reader split off belong to the line and begin the next
    piece."""
    out, carried = [], ""
    for kind, text in entries:
        text = carried + text.replace("\u3000", "  ")
        carried = ""
        kept = text.rstrip(" ")
        if kind == "S":
            carried = text[len(kept):]
        out.append("%s %s\n" % (kind, kept))
    return "".join(out).encode("utf-8")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "tests/document/data/legacy"
    os.makedirs(folder, exist_ok=True)

    # Plain GBK text: GB2312 characters only, so that no pair can be taken
    # for an old-form print-control code.
    cn = catalogue_lines("zh_CN", "grep", "gb2312", 60)
    for name, end in (("crlf", "\r\n"), ("lf", "\n"), ("cr", "\r")):
        write(folder, "zh_cn_%s.txt" % name, iconv("".join(l + end for l in cn), "CP936"))
    decoded = open(os.path.join(folder, "zh_cn_crlf.txt"), "rb").read().decode("cp936")
    write(folder, "zh_cn.expected", expected(("H", l) for l in decoded.split("\r\n")[:-1]))

    # UTF-16LE with a byte order mark; a few long lines to be split.
    long_lines = [cn[i] + cn[i + 1] + cn[i + 2] for i in range(0, 9, 3)]
    u16 = cn[:30] + long_lines
    write(folder, "zh_cn_utf16.txt", b"\xff\xfe" + iconv("".join(l + "\r\n" for l in u16), "UTF-16LE"))
    decoded = open(os.path.join(folder, "zh_cn_utf16.txt"), "rb").read()[2:].decode("utf-16-le")
    write(folder, "zh_cn_utf16.expected",
          expected(p for l in decoded.split("\r\n")[:-1] for p in pieces(l)))

    # BIG5 text from the traditional catalogue.
    tw = catalogue_lines("zh_TW", "sed", "big5", 40)
    write(folder, "zh_tw_big5.txt", iconv("".join(l + "\r\n" for l in tw), "BIG5"))
    decoded = open(os.path.join(folder, "zh_tw_big5.txt"), "rb").read().decode("big5")
    write(folder, "zh_tw_big5.expected", expected(("H", l) for l in decoded.split("\r\n")[:-1]))


if __name__ == "__main__":
    main()

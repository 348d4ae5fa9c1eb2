#!/usr/bin/env python3
"""Seed inputs for fuzz/fuzz_html_sniff: HTML pages in the character sets
the program meets, encoded with Python's own codecs, each after a steering
byte (bits 0-2 the block size the file readers use, bit 3 the other
spelling of the set, bit 5 the page far into a long file, bit 6 the
converter's copy made).

    python3 tools/gen_html_sniff_corpus.py fuzz/corpus/html_sniff
"""
import os
import sys

BODY = ("<title>土方</title></head><body>\r\n<p>公路土方调配 abc</p>\r\n"
        "<p>四字节:\u0100\U00020000</p>\r\n</body></html>\r\n")


def pages():
    yield "meta_gbk", ("<html><head><meta charset=\"gbk\">" + BODY).encode("gb18030")
    yield "http_equiv_utf8", ("<html><head><meta http-equiv=\"Content-Type\" "
                              "content=\"text/html; charset=utf-8\">" + BODY).encode("utf-8")
    yield "mark_utf8", b"\xef\xbb\xbf" + ("<html><head>" + BODY).encode("utf-8")
    yield "none_utf8", ("<html><head>" + BODY).encode("utf-8")
    yield "none_gb18030", ("<html><head>" + BODY).encode("gb18030")
    yield "none_gbk", ("<html><head>" + BODY.replace("\u0100\U00020000", "字")).encode("gbk")
    yield "utf16le", ("\ufeff<html><head><meta charset=\"utf-16\">" + BODY).encode("utf-16-le")
    yield "utf16be", ("\ufeff<html><head>" + BODY).encode("utf-16-be")
    yield "comment_meta", ("<html><head><!-- <meta charset=\"utf-8\"> --><script>var s='<meta charset=big5>';"
                           "</script>" + BODY).encode("gbk", "replace")
    yield "late_meta", ("<html><head><!-- " + "说明" * 3000 + " --><meta charset=\"big5\">"
                        + BODY).encode("gb18030")
    yield "apostrophe_meta", ("<html><head><meta name=author content=Xi'an><meta charset=\"gbk\">"
                              + BODY.replace("\u0100\U00020000", "字")).encode("gbk")
    yield "late_x_windows_1252", ("<html><head><!-- " + "x" * 5000 + " --><meta http-equiv=Content-Type "
                                  "content='text/html; charset=iso-8859-1'><body>Caf\u00e9 \u201cq\u201d"
                                  ).encode("cp1252")
    yield "late_x_shift_jis", ("<html><head><!-- " + "x" * 5000 + " --><meta charset=shift_jis><body>"
                               "\u9053\u8def\u306e\u571f\u5de5 \u30ab\u30bf").encode("shift_jis")
    yield "doc", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(64)
    yield "docx", b"PK\x03\x04" + bytes(40)
    yield "wri", b"\x31\xbe\x00\x00\x00\xab" + bytes(40)


def main(out):
    os.makedirs(out, exist_ok=True)
    for n, (name, data) in enumerate(pages()):
        for steer in (n % 8, 0x40 | (n % 8), 0x68 | (n % 8)):
            with open(os.path.join(out, "%s_%02x" % (name, steer)), "wb") as f:
                f.write(bytes([steer]) + data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/html_sniff")

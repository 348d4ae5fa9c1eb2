#!/usr/bin/env python3
"""Makes the HTML pages the open tests read to find a page's character set
as a browser does, with Python's own codecs:

  late_meta.htm     GBK; its <meta charset="gbk"> follows a comment of more
                    than 5000 bytes (Chinese text), far past the first 4096
  comment_meta.htm  GBK; the only declaration (UTF-8) stands in a comment,
                    so the page declares nothing
  gb18030.htm       GB18030 without a declaration; its third paragraph holds
                    two characters of four bytes (U+0100, U+20000) that GBK
                    cannot hold
  gb18030_meta.htm  the same page declaring gb18030 in its head
  utf16le.htm       UTF-16, little-endian, with its byte-order mark, declaring
                    utf-16 in its head
  utf16be.htm       UTF-16, big-endian, with its byte-order mark
  body_meta.htm     GBK; its only declaration (gbk) stands in the body
  mark_gbk_meta.htm UTF-8 with its byte-order mark, declaring gbk in its head
  apostrophe_meta.htm    GBK; an unquoted attribute value holding an
                         apostrophe (content=Xi'an) before <meta charset="gbk">
  apostrophe_pragma.htm  the same before an http-equiv declaring gb2312
  late_<set>.htm    a page of another character set, its declaration after
                    a comment of more than 5000 bytes: big5, windows-1252,
                    iso-8859-1 (which browsers read as windows-1252),
                    shift_jis, euc-kr, koi8-r and iso-8859-2,
                    each with the two lines of LATE_LINES (the Western ones of
                    characters a GBK document holds, 0x80 to 0x9F among them)

Run: python3 tools/gen_html_charset_fixtures.py tests/app/shell/data/html
"""
import os
import sys

REST = ("\r\n<title>t</title></head><body>\r\n<p>公路土方调配</p>\r\n"
        "<p>第二行 abc</p>\r\n</body></html>\r\n")


# The two lines of each late_<set>.htm page: its file name's set, the
# declaration's form, Python's codec, the lines.
LATE_LINES = [
    ("big5", "meta", "big5", "公路土方調配 (繁體)", "第二行 abc"),
    ("windows-1252", "pragma", "cp1252", "Café déjà vu à la carte", "“quoted” — 5° × 3 ± 1 …"),
    ("iso-8859-1", "meta", "cp1252", "Menü für zwei", "‘a’ § 7 · ÷ 2 …"),
    ("shift_jis", "meta", "shift_jis", "道路の土工 カタカナ", "ひらがな 第二行"),
    ("euc-kr", "pragma", "euc-kr", "도로 토공 道路", "第二行 abc"),
    ("koi8-r", "pragma", "koi8-r", "Дорога и земляные работы", "Второй ряд 42"),
    ("iso-8859-2", "meta", "iso-8859-2", "Zażółć gęślą jaźń", "Łódź 7"),
]


def write(folder, name, text, codec):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(text.encode(codec))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    comment = "<!-- " + "土方调配说明 " * 400 + " -->"
    assert len(comment.encode("gbk")) > 5000
    write(folder, "late_meta.htm",
          "<html><head>" + comment + "\r\n<meta charset=\"gbk\">" + REST, "gbk")
    write(folder, "comment_meta.htm",
          "<html><head><!-- <meta charset=\"utf-8\"> -->" + REST, "gbk")
    four = "<p>四字节:\u0100\U00020000</p>\r\n"
    page = "<html><head>" + REST.replace("</body>", four + "</body>")
    data = page.encode("gb18030")
    assert b"\x81\x30" in data and b"\x95\x32\x82\x36" in data  # four-byte forms
    with open(os.path.join(folder, "gb18030.htm"), "wb") as out:
        out.write(data)
    declared = "<html><head><meta charset=\"gb18030\">" + REST.replace("</body>", four + "</body>")
    write(folder, "gb18030_meta.htm", declared, "gb18030")
    write(folder, "utf16le.htm",
          "\ufeff<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-16\">" + REST,
          "utf-16-le")
    write(folder, "utf16be.htm", "\ufeff<html><head>" + REST, "utf-16-be")
    write(folder, "body_meta.htm",
          "<html><head>" + REST.replace("<p>公路", "<meta charset=\"gbk\">\r\n<p>公路"), "gbk")
    write(folder, "mark_gbk_meta.htm",
          "\ufeff<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + REST,
          "utf-8")
    write(folder, "apostrophe_meta.htm",
          "<html><head><meta name=author content=Xi'an><meta charset=\"gbk\">" + REST, "gbk")
    write(folder, "apostrophe_pragma.htm",
          "<html><head><meta name=author content=Xi'an><meta http-equiv=\"Content-Type\" "
          "content=\"text/html; charset=gb2312\">" + REST, "gbk")
    # A comment of letters the converter, not looking as far as the
    # declaration, takes for UTF-16.
    filler = "<!-- " + "x" * 5000 + " -->"
    for label, form, codec, first, second in LATE_LINES:
        if form == "meta":
            declaration = "<meta charset=\"" + label + "\">"
        else:
            declaration = ("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + label + "\">")
        page = ("<html><head>" + filler + "\r\n" + declaration + "\r\n<title>t</title></head><body>\r\n<p>" +
                first + "</p>\r\n<p>" + second + "</p>\r\n</body></html>\r\n")
        write(folder, "late_" + label.replace("-", "_") + ".htm", page, codec)


if __name__ == "__main__":
    main()

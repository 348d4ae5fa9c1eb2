#!/usr/bin/env python3
"""Generates the GBK fixture of tests/editing/data for the search and replace
and file information tests:

  search_text.gbk  a short Chinese notice (written below in UTF-8) with
                   English words in mixed case, full-width letters and a
                   ruled table drawn with Unicode box-drawing characters,
                   converted to CP936 by iconv. Lines end in CR LF.

Run from the source root:
  python3 tools/gen_search_fixtures.py
(needs iconv from the C library).
"""
import subprocess

OUT = "tests/editing/data/"

TEXT = """\
关于道路设计文件的通知
    各设计组：本周提交的道路设计文件请用EFAD排版，
文件名写明路线编号，例如Road-12；ROAD与road都可以。
    设计说明中的ＡＢＣ三段请按道路等级分别填写。
┌────┬──────┐
│路线    │长度        │
├────┼──────┤
│道路甲  │12.5        │
└────┴──────┘
请各组于周五前提交道路设计文件。
"""


def iconv(data, frm, to):
    r = subprocess.run(["iconv", "-f", frm, "-t", to], input=data, capture_output=True, check=True)
    return r.stdout


def main():
    text = TEXT.replace("\n", "\r\n").encode("utf-8")
    with open(OUT + "search_text.gbk", "wb") as f:
        f.write(iconv(text, "UTF-8", "CP936"))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes Chinese paragraphs in GBK for the line-breaking tests.

Run: python3 tools/linebreak/make_zh_paragraphs.py > tests/textcore/data/zh_paragraphs.gbk

The paragraphs are the longer translations of Debian's zh_CN message
catalogues of apt, bash and dpkg (dumped with msgunfmt from gettext), one
a line, with line ends and tabs folded into blanks and characters outside
code page 936 left out.
"""
import re
import subprocess

CATALOGUES = ["/usr/share/locale/zh_CN/LC_MESSAGES/%s.mo" % name for name in ("apt", "bash", "dpkg")]

dump = "".join(subprocess.run(["msgunfmt", "--no-wrap", c], check=True,
                              capture_output=True, text=True).stdout for c in CATALOGUES)
paragraphs = []
for m in re.finditer(r'^msgstr(?:\[\d+\])? "(.*)"$', dump, re.M):
    text = m.group(1).encode().decode("unicode_escape").encode("latin-1").decode("utf-8")
    text = re.sub(r"\s+", " ", text).strip()
    if len(text) >= 40 and any("\u4e00" <= ch <= "\u9fff" for ch in text):
        paragraphs.append(text)
paragraphs = sorted(set(paragraphs), key=paragraphs.index)[:200]
out = b"".join(p.encode("cp936", errors="ignore") + b"\n" for p in paragraphs)
import sys
sys.stdout.buffer.write(out)

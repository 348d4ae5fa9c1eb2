#!/bin/sh
# Makes tests/document/data/zh_cn_coreutils.gbk: about 200 KB of real GBK
# text (Debian's Simplified Chinese message catalogue of coreutils, turned
# back into PO text and converted to code page 936 by iconv), CR LF lines.
# Needs gettext (msgunfmt) and the zh_CN catalogue of coreutils.
set -eu
out=${1:-"$(dirname "$0")/../tests/document/data/zh_cn_coreutils.gbk"}
msgunfmt /usr/share/locale/zh_CN/LC_MESSAGES/coreutils.mo \
  | iconv -c -f UTF-8 -t CP936 \
  | head -c 204800 | sed -e '$d' -e 's/$/\r/' > "$out"
wc -c "$out"

#!/bin/sh
# Makes the RTF fixtures of the RTF reader tests with LibreOffice Writer
# (installed by hand: apt-get install -y --no-install-recommends
# libreoffice-writer-nogui). The Chinese text comes from the Debian message
# catalogue of apt; lo_formatting_zh.gbk holds it in GBK as iconv gives it,
# for the test to compare the reader's bytes with. Run from the repository
# root.
set -e
out=tests/document/data/rtf
work=$(mktemp -d)
zh=$(msgunfmt /usr/share/locale/zh_CN/LC_MESSAGES/apt.mo | grep '^msgstr' | sed -n '22p' | sed 's/^msgstr "//; s/"$//')
cat > "$work/lo_formatting.html" <<HTML
<html><head><meta charset="utf-8"></head><body>
<p>Plain text line</p>
<p><b>Bold</b> and <i>italic</i> and <font color="#ff0000">red</font></p>
<p>$zh</p>
</body></html>
HTML
cat > "$work/lo_table.html" <<HTML
<html><head><meta charset="utf-8"></head><body>
<p>Before</p>
<table border="1"><tr><td>Name</td><td>Value</td></tr><tr><td>alpha</td><td>12</td></tr></table>
<p>After</p>
</body></html>
HTML
cat > "$work/lo_merged.html" <<HTML
<html><head><meta charset="utf-8"></head><body>
<p>Before</p>
<table border="1" width="480">
<tr><td rowspan="2">tall</td><td colspan="2" align="center">wide</td></tr>
<tr><td>b1</td><td align="right">b2</td></tr>
<tr><td>c1</td><td>中文</td><td rowspan="2">c3</td></tr>
<tr><td colspan="2" align="center">d12</td></tr>
</table>
<p>After</p>
</body></html>
HTML
printf '%s' "$zh" | iconv -f UTF-8 -t GBK > "$out/lo_formatting_zh.gbk"
for f in lo_formatting lo_table lo_merged; do
  HOME="$work" soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" \
    --outdir "$work" "$work/$f.html" >/dev/null 2>&1
  cp "$work/$f.rtf" "$out/$f.rtf"
done
rm -rf "$work"

#!/bin/sh
# Makes the fixtures of the clipboard paste tests: RTF as LibreOffice Writer
# puts it on the clipboard (converted from HTML with soffice --headless), and
# the GBK form of its Chinese line as iconv gives it. Run from the
# repository root.
set -e
out=tests/editing/data/clipboard
work=$(mktemp -d)
zh='表格中的数据已经复制到剪贴板'
cat > "$work/lo_paste.html" <<HTML
<html><head><meta charset="utf-8"></head><body>
<p>First line</p>
<p><b>Bold</b> words</p>
<p>$zh</p>
</body></html>
HTML
printf '%s' "$zh" | iconv -f UTF-8 -t GBK > "$out/lo_paste_zh.gbk"
HOME="$work" soffice --headless --infilter="HTML (StarWriter)" --convert-to "rtf:Rich Text Format" \
  --outdir "$work" "$work/lo_paste.html" >/dev/null 2>&1
cp "$work/lo_paste.rtf" "$out/lo_paste.rtf"
rm -rf "$work"

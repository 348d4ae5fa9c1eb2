#!/bin/sh
# Makes the text the office suite's own converter gives of each foreign
# file the command walk imports: the walk compares every import with it,
# line by line. Run in this folder; the results are committed. A web page
# that names no character set goes to the converter as the program gives
# it, in UTF-8 with the byte-order mark.
set -eu
src=../../../..
profile=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$profile" "$work"' EXIT
run() { soffice -env:UserInstallation=file://"$profile" --headless --norestore "$@"; }
text() { run --convert-to "txt:Text (encoded):UTF8" --outdir "$work" "$@" >/dev/null; }
cp "$src/tests/app/shell/data/foreign/source.doc" "$src/tests/app/shell/data/foreign/source.docx" \
   "$src/tests/document/data/rtf/lo_formatting.rtf" "$work/"
text "$work/source.doc" && mv "$work/source.txt" source.doc.txt
text "$work/source.docx" && mv "$work/source.txt" source.docx.txt
text "$work/lo_formatting.rtf" && mv "$work/lo_formatting.txt" lo_formatting.rtf.txt
{ printf '\357\273\277'; iconv -f GB18030 -t UTF-8 "$src/tests/app/shell/data/html/gb18030.htm"; } > "$work/gb18030.htm"
text --infilter="HTML (StarWriter)" "$work/gb18030.htm" && mv "$work/gb18030.txt" gb18030.htm.txt

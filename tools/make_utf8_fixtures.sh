#!/bin/sh
# Makes the UTF-8 fixtures of the legacy document reader tests in
# tests/document/data/utf8/, all from tools not written by us:
#   catalogue_utf8.txt   Debian's Simplified Chinese message catalogue of apt
#                        turned back into PO text by msgunfmt (UTF-8, LF),
#                        from the first message on (the header is left out)
#   catalogue_mark_crlf.txt  the same with the UTF-8 mark and CR LF lines
#   catalogue_utf16.txt  the same in UTF-16LE with its mark (iconv)
#   catalogue.gbk        the same converted to code page 936 by iconv: the
#                        lines the reader must deliver
#   catalogue.html       LibreOffice Writer's HTML export of catalogue_utf8.txt
#                        (UTF-8, with a content-type meta element)
#   catalogue_html.gbk   the HTML converted to code page 936 by iconv
# Needs gettext (msgunfmt), iconv and LibreOffice; none of them is needed to
# build or test.
set -eu
out=${1:-"$(dirname "$0")/../tests/document/data/utf8"}
mkdir -p "$out"
msgunfmt /usr/share/locale/zh_CN/LC_MESSAGES/apt.mo | sed -n '19,170p' > "$out/catalogue_utf8.txt"
{ printf '\357\273\277'; sed 's/$/\r/' "$out/catalogue_utf8.txt"; } > "$out/catalogue_mark_crlf.txt"
{ printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$out/catalogue_utf8.txt"; } > "$out/catalogue_utf16.txt"
iconv -f UTF-8 -t CP936 "$out/catalogue_utf8.txt" > "$out/catalogue.gbk"
work=$(mktemp -d)
cp "$out/catalogue_utf8.txt" "$work/catalogue.txt"
soffice --headless -env:UserInstallation="file://$work/profile" --infilter="Text (encoded):UTF8,LF,,," \
  --convert-to "html:HTML (StarWriter)" --outdir "$work" "$work/catalogue.txt" > /dev/null
cp "$work/catalogue.html" "$out/catalogue.html"
rm -rf "$work"
iconv -f UTF-8 -t CP936 "$out/catalogue.html" > "$out/catalogue_html.gbk"
wc -c "$out"/*

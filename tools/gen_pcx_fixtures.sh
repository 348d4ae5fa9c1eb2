#!/bin/sh
# Writes the monochrome PCX fixtures of the page-view tests with ImageMagick.
# ImageMagick writes PCX version 5; byte 1 is set to 3, the version the DOS
# program wrote (the layout of a 1-bit, 1-plane picture is the same).
#   rect48x16.pcx: 48 x 16 pixels, white (0 bits) but for a black rectangle (1 bits)
#                  at x 2..9, y 2..5.
set -e
out=${1:-tests/pageobjects/data}
tmp=$(mktemp -d)
convert -size 48x16 xc:white -fill black -draw "rectangle 2,2 9,5" -monochrome BMP3:"$tmp/rect.bmp"
convert "$tmp/rect.bmp" PCX:"$tmp/rect.pcx"
printf '\003' | dd of="$tmp/rect.pcx" bs=1 seek=1 conv=notrunc 2>/dev/null
cp "$tmp/rect.pcx" "$out/rect48x16.pcx"
rm -rf "$tmp"

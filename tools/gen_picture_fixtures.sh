#!/bin/sh
# Writes the picture fixtures of the page-view tests with ImageMagick: a
# 40 x 40 picture of four quadrants (red, green / blue, yellow) as GIF and
# as an icon.
set -e
out=${1:-tests/pageobjects/data}
convert \( -size 20x20 xc:red -size 20x20 xc:lime +append \) \
        \( -size 20x20 xc:blue -size 20x20 xc:yellow +append \) -append "$out/quad.gif"
convert \( -size 20x20 xc:red -size 20x20 xc:lime +append \) \
        \( -size 20x20 xc:blue -size 20x20 xc:yellow +append \) -append "$out/quad.ico"

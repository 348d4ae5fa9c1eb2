#!/bin/sh
# Writes the seeds of the GIF player's fuzz target with ImageMagick:
# animations of a few small frames with the kinds of blocks the player
# walks (delays and disposals in graphic control extensions, a transparent
# colour, local colour tables, interlaced images, a loop extension, a
# comment) and one still picture.
set -e
out=${1:-fuzz/corpus/animated_gif}
mkdir -p "$out"
convert -delay 10 -size 8x6 xc:red xc:lime xc:blue -loop 0 "$out/three_frames.gif"
convert -delay 5 -dispose Background -size 10x10 xc:white \
        \( -size 4x4 xc:red -repage +2+3 \) \( -size 5x3 xc:blue -repage +5+6 \) -loop 2 "$out/dispose_background.gif"
convert -dispose Previous -size 6x6 xc:yellow \( -size 3x3 xc:black -repage +1+1 \) \
        \( -size 2x2 xc:green -repage +4+4 \) "$out/dispose_previous.gif"
convert -size 12x8 gradient:red-blue -interlace GIF "$out/interlaced.gif"
convert -size 7x5 xc:none -fill red -draw "point 3,2" -transparent none \
        \( -size 7x5 xc:blue \) -set comment "seed" "$out/transparent.gif"
convert -size 9x9 plasma:fractal -colors 64 +map -delay 20 \
        \( -size 9x9 plasma:fractal -colors 16 \) "$out/local_tables.gif"
convert -size 16x2 gradient:black-white -colors 256 "$out/still.gif"

#!/bin/sh
# The animated GIF fixtures of the player's tests, made by ImageMagick.
set -e
IM=/usr/bin/convert
cd "$(dirname "$0")"
# Three 8 x 6 frames, red, lime and blue, shown 10, 20 and 30 hundredths.
$IM -delay 10 -size 8x6 xc:red -delay 20 -size 8x6 xc:lime -delay 30 -size 8x6 xc:blue -loop 0 three_frames.gif
# Ten rows of ten colours, written interlaced.
$IM -size 4x1 xc:'#000010' xc:'#000020' xc:'#000030' xc:'#000040' xc:'#000050' \
    xc:'#000060' xc:'#000070' xc:'#000080' xc:'#000090' xc:'#0000A0' -append \
    -interlace GIF ten_rows_interlaced.gif
# A red 8 x 6 frame, then a 4 x 3 lime frame at (2, 1) disposed to the
# background, then a 2 x 2 blue frame at (0, 0) with a transparent pixel.
$IM -size 8x6 xc:red \
    \( -size 4x3 xc:lime -set page +2+1 -set dispose Background \) \
    \( -size 2x2 xc:blue -fill none -draw 'color 1,1 point' -set page +0+0 \) \
    -set delay 5 disposal.gif
# Two 16 x 16 frames, red and lime, whose second image descriptor is then
# made to claim 65535 x 65535 pixels.
$IM -delay 10 -size 16x16 xc:red -size 16x16 xc:lime -loop 0 frame_claims_65535.gif
python3 - <<'PY'
d = bytearray(open('frame_claims_65535.gif', 'rb').read())
at = d.rindex(b'\x2c\x00\x00\x00\x00\x10\x00\x10\x00')
d[at + 5:at + 9] = b'\xff\xff\xff\xff'
open('frame_claims_65535.gif', 'wb').write(d)
PY
# A 2048 x 1024 picture of four 1024 x 512 quarters, red, lime, blue and
# yellow: more pixels than the player's canvas holds.
$IM \( -size 1024x512 xc:red xc:lime +append \) \( -size 1024x512 xc:blue xc:yellow +append \) -append \
    quarters_2048.gif
# The GIFs with a large logical screen are written byte by byte.
python3 make_large_screen_gifs.py

#!/bin/sh
# Seed inputs for fuzz/fuzz_picture_file: the picture fixtures of the
# page-object tests (GIF, animated GIF, icon, made by ImageMagick) and small
# pictures other programs made that Debian packages install (JPEG of nodejs'
# and Qt's documentation, PNG of gitweb and Python's documentation, BMP of
# Free Pascal's), each after a steering byte (bits 0-1 the file's
# extension, bits 2-5 the placement, bits 6-7 the frame and the clip). A
# picture this machine lacks is left out.
#   tools/gen_picture_corpus.sh fuzz/corpus/picture_file
set -e
out=${1:-fuzz/corpus/picture_file}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
n=0
for f in "$here"/tests/pageobjects/data/quad.gif "$here"/tests/pageobjects/data/quad.ico \
         "$here"/tests/pageobjects/data/three_frames.gif "$here"/tests/pageobjects/data/disposal.gif \
         "$here"/tests/pageobjects/data/ten_rows_interlaced.gif "$here"/tests/pageobjects/data/screen_8000.gif \
         /usr/share/doc/nodejs/thin-white-stripe.jpg /usr/share/qt6/doc/global/template/images/Qt-header-bg.jpg \
         /usr/share/gitweb/static/git-favicon.png /usr/share/doc/python3/_static/plus.png \
         /usr/share/doc/fp-compiler/3.2.2/palmos/pilrc.bmp /usr/share/doc/fp-compiler/3.2.2/palmos/pilrcic.bmp; do
  [ -f "$f" ] || continue
  for steer in $((n % 4)) $((64 + (n * 4) % 64 + n % 4)) $((192 + 44 + n % 4)); do
    byte=$(printf '\\%03o' "$((steer & 255))")
    # shellcheck disable=SC2059
    { printf "$byte"; cat "$f"; } >"$out/$(basename "$f")_$steer"
  done
  n=$((n + 1))
done

#!/usr/bin/env bash
# Large animated pictures in the page window under an address-space limit:
# bench_large_pictures --window writes a document of twelve picture boxes
# of a 66-byte GIF with an 8000 x 8000 screen and one of a 43-byte GIF with
# an 8192 x 8192 image (disposal 3, delay 10 ms), opens it in the program's
# window (offscreen) showing its pages, and lets the page window's timer run
# the animations; it prints the processor time of the animations and the
# peak resident size. The run must live (exit 0) with the peak under
# LIMIT_RSS_MIB (500).
#
#   bench/large_pictures_window.sh [build folder] [seconds]
#
# The address-space limit is LIMIT_KIB (3000000, ulimit -v). Use the bench
# build: a sanitizer's build cannot run under an address-space limit.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
seconds=${2:-20}
program=$build/bench/bench_large_pictures
[[ -x "$program" ]] || { echo "large_pictures_window: no $program; build the bench preset first." >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
out=$(mktemp)
trap 'rm -f "$out"' EXIT
timeout $((seconds + 300)) bash -c "ulimit -v ${LIMIT_KIB:-3000000}; exec \"\$0\" --window \"\$1\"" \
  "$program" "$seconds" >"$out" 2>&1
code=$?
cat "$out"
peak=$(sed -n 's/^peak resident size \([0-9.]*\) MiB$/\1/p' "$out")
if [[ $code -ne 0 || -z "$peak" ]]; then
  echo "FAILED: exit $code$( ((code > 128)) && echo ", signal $((code - 128))")"
  exit 1
fi
if awk -v p="$peak" -v l="${LIMIT_RSS_MIB:-500}" 'BEGIN { exit !(p < l) }'; then
  echo "lived; peak resident size under ${LIMIT_RSS_MIB:-500} MiB"
else
  echo "FAILED: peak resident size $peak MiB"
  exit 1
fi

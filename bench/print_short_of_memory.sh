#!/usr/bin/env bash
# Printing short of memory: EFAD2000's print-to switch run under a series of
# address-space limits (ulimit -v), each run's end sorted as printed (exit 0
# and a PDF), stopped with the out-of-memory message (exit 1 and the
# message on standard error), or anything else (a signal, a hang, another
# message). A job short of memory must end one of the first two ways.
#
#   bench/print_short_of_memory.sh [build folder] [document]
#
# The document defaults to 2,000 lines of tools/gen_compare_text.py's text
# (LINES says otherwise); with PICTURES=1 it is thirteen 9 mm picture boxes
# of large GIFs written by the bench build's bench_large_pictures, and a
# printed run must hold all thirteen pictures (pdfimages). LIMITS lists the
# limits in MiB (default 250 to 600 by 50), RUNS how many runs each limit
# gets (default 1). Use the release build: a sanitizer's build cannot run
# under an address-space limit.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
efad=$build/app/efad2000
[[ -x "$efad" ]] || { echo "print_short_of_memory: no $efad; build the release preset first." >&2; exit 1; }
limits=${LIMITS:-"250 300 350 400 450 500 550 600"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc=${2:-}
pictures=${PICTURES:-0}
if [[ "$pictures" == 1 && -z "$doc" ]]; then
  doc=$work/pictures.vtd
  "$root/build/bench/bench/bench_large_pictures" --print-document "$doc" ||
    { echo "print_short_of_memory: no pictures document; build the bench preset first." >&2; exit 1; }
elif [[ -z "$doc" ]]; then
  doc=$work/text.txt
  python3 "$root/tools/gen_compare_text.py" --lines "${LINES:-2000}" --gbk "$doc" --utf8 "$work/text-utf8.txt"
fi
export QT_QPA_PLATFORM=offscreen
printed=0 stopped=0 other=0
runs=${RUNS:-1}
for limit in $limits; do
  for ((run = 1; run <= runs; run++)); do
    rm -f "$work/out.pdf"
    timeout 120 bash -c "ulimit -v $((limit * 1024)); exec \"\$0\" \"\$1\" /pt PDF Qt \"\$2\"" \
      "$efad" "$doc" "$work/out.pdf" >/dev/null 2>"$work/err"
    code=$?
    images=13
    if [[ "$pictures" == 1 && -s "$work/out.pdf" ]]; then images=$(pdfimages -list "$work/out.pdf" | tail -n +3 | wc -l); fi
    if [[ $code -eq 0 && -s "$work/out.pdf" && $images -eq 13 ]]; then
      verdict=printed; printed=$((printed + 1))
    elif [[ $code -eq 1 ]] && grep -q '内存不足' "$work/err"; then
      verdict="stopped with the message"; stopped=$((stopped + 1))
    else
      verdict="OTHER (exit $code$( ((code > 128)) && echo ", signal $((code - 128))"), $images pictures): $(head -c 300 "$work/err" | tr '\n' ' ')"
      other=$((other + 1))
    fi
    printf '%5s MiB, run %d: %s\n' "$limit" "$run" "$verdict"
  done
done
echo "printed $printed, stopped with the message $stopped, other $other"
[[ $other -eq 0 ]]

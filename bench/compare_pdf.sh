#!/usr/bin/env bash
# Side by side: the same long Chinese texts (tools/gen_compare_text.py,
# 100,000 lines unless LINES says otherwise) printed to a PDF file by
# EFAD2000's print-to switch and converted to PDF by LibreOffice's headless
# converter, RUNS times each (3 unless said), by turns, in the same run.
# Two texts, one after the other: the sample cut into lines of at most 48
# bytes ("cut"), and the message lines of the text fixtures' sample as they
# stand ("catalogue"); TEXTS names the ones to run (both unless said).
# Prints for each text each program's median time (wall and CPU, user +
# system) and peak memory, the ratios of the medians and the median of the
# ratios of each pair of runs, the PDF sizes, and whether each PDF's text
# layer has every Latin word whole and every Chinese character of the text.
# With INSTRUCTIONS=1, one more run of each program counts the instructions
# it carries out in user space, itself and its child processes (perf stat's
# instructions:u where the machine has the counter, else valgrind's
# callgrind, which takes LibreOffice many minutes), and prints their ratio:
# a figure that does not drift with the machine's load.
#
#   bench/compare_pdf.sh [build folder]    (default build/release or build/bench)
#
# LibreOffice comes from tools/install-deps.sh (libreoffice-writer-nogui);
# without it the comparison is skipped with a message.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
if [[ -z "$build" ]]; then
  for b in "$root/build/release" "$root/build/bench"; do
    [[ -x "$b/app/efad2000" ]] && build=$b && break
  done
fi
efad=${build:+$build/app/efad2000}
lines=${LINES:-100000}
runs=${RUNS:-3}
texts=${TEXTS:-cut catalogue}

soffice=$(command -v soffice || command -v libreoffice || true)
if [[ -z "$soffice" ]]; then
  echo "compare_pdf: LibreOffice is not installed (tools/install-deps.sh installs libreoffice-writer-nogui); skipped."
  exit 0
fi
if [[ -z "$efad" || ! -x "$efad" ]]; then
  echo "compare_pdf: no efad2000 found; build the release preset first or name the build folder." >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed run of a command: "<seconds> <peak resident KiB> <CPU seconds,
# user + system>" on stdout.
measure() {
  python3 - "$@" <<'EOF'
import os, subprocess, sys, time
start = time.monotonic()
proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(proc.pid, 0)
print(f"{time.monotonic() - start:.3f} {usage.ru_maxrss} {usage.ru_utime + usage.ru_stime:.3f}")
sys.exit(os.waitstatus_to_exitcode(status))
EOF
}

export QT_QPA_PLATFORM=offscreen
# Settings and data of both programs in the scratch folder, not the user's.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
profile="$work/lo-profile"
# LibreOffice's first start builds its profile: not counted.
printf 'warm\r\n' >"$work/warm.txt"
"$soffice" "-env:UserInstallation=file://$profile" --headless --convert-to pdf --outdir "$work/warm" \
  "$work/warm.txt" >/dev/null 2>&1 || true

# Instructions of one run of a command (children included), on stdout; the
# counter from perf where it has one, else callgrind's count.
instructions_with=""
if [[ "${INSTRUCTIONS:-0}" == 1 ]]; then
  if perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
    instructions_with=perf
  elif command -v valgrind >/dev/null; then
    instructions_with=callgrind
  else
    echo "compare_pdf: neither perf's instruction counter nor valgrind is at hand; instructions not counted."
  fi
fi
count_instructions() {
  case "$instructions_with" in
    perf)
      perf stat -x, -e instructions:u -o "$work/perf.txt" "$@" >/dev/null 2>&1 || true
      awk -F, '/instructions/ {print $1}' "$work/perf.txt" ;;
    callgrind)
      rm -rf "$work/cg" && mkdir -p "$work/cg"
      valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/cg/out.%p" \
        --log-file="$work/cg/log.%p" "$@" >/dev/null 2>&1 || true
      cat "$work/cg"/log.* | awk '/Collected :/ {n += $NF} END {print n + 0}' ;;
  esac
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

summary=()
for kind in $texts; do
  case "$kind" in
    cut) python3 "$root/tools/gen_compare_text.py" --lines "$lines" --gbk "$work/text.txt" --utf8 "$work/text-utf8.txt" ;;
    catalogue) python3 "$root/tools/gen_compare_text.py" --catalogue --lines "$lines" --gbk "$work/text.txt" \
      --utf8 "$work/text-utf8.txt" ;;
    *) echo "compare_pdf: no text named $kind (cut, catalogue)" >&2; exit 1 ;;
  esac
  echo
  echo "== text $kind: $lines lines, $(stat -c %s "$work/text.txt") bytes (GBK)"
  efad_times=() efad_mem=() efad_cpu=() lo_times=() lo_mem=() lo_cpu=() time_ratios=() cpu_ratios=()
  for ((i = 1; i <= runs; i++)); do
    rm -f "$work/efad.pdf" "$work/lo/text-utf8.pdf"
    read -r t m c < <(measure "$efad" "$work/text.txt" /pt PDF Qt "$work/efad.pdf")
    [[ -s "$work/efad.pdf" ]] || { echo "compare_pdf: EFAD2000 wrote no PDF" >&2; exit 1; }
    efad_times+=("$t") efad_mem+=("$m") efad_cpu+=("$c")
    read -r t m c < <(measure "$soffice" "-env:UserInstallation=file://$profile" --headless \
      --infilter="Text (encoded):UTF8,CRLF,," --convert-to pdf --outdir "$work/lo" "$work/text-utf8.txt")
    [[ -s "$work/lo/text-utf8.pdf" ]] || { echo "compare_pdf: LibreOffice wrote no PDF" >&2; exit 1; }
    lo_times+=("$t") lo_mem+=("$m") lo_cpu+=("$c")
    time_ratios+=("$(ratio "${lo_times[-1]}" "${efad_times[-1]}")")
    cpu_ratios+=("$(ratio "${lo_cpu[-1]}" "${efad_cpu[-1]}")")
    echo "run $i: EFAD2000 ${efad_times[-1]} s (CPU ${efad_cpu[-1]} s), LibreOffice ${lo_times[-1]} s" \
      "(CPU ${lo_cpu[-1]} s): ${time_ratios[-1]}x"
  done

  et=$(median "${efad_times[@]}") lt=$(median "${lo_times[@]}")
  em=$(median "${efad_mem[@]}") lm=$(median "${lo_mem[@]}")
  ec=$(median "${efad_cpu[@]}") lc=$(median "${lo_cpu[@]}")
  pages=$(pdfinfo "$work/efad.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
  lopages=$(pdfinfo "$work/lo/text-utf8.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
  echo
  echo "text $kind, median of $runs runs  EFAD2000        LibreOffice"
  printf 'time, s                     %-15s %s\n' "$et" "$lt"
  printf 'CPU (user + system), s      %-15s %s\n' "$ec" "$lc"
  printf 'peak memory, MiB            %-15s %s\n' "$((em / 1024))" "$((lm / 1024))"
  printf 'PDF size, KiB               %-15s %s\n' "$(($(stat -c %s "$work/efad.pdf") / 1024))" \
    "$(($(stat -c %s "$work/lo/text-utf8.pdf") / 1024))"
  printf 'pages                       %-15s %s\n' "${pages:-?}" "${lopages:-?}"
  echo "LibreOffice / EFAD2000 time: $(ratio "$lt" "$et") (median of pair ratios $(median "${time_ratios[@]}"))"
  echo "LibreOffice / EFAD2000 CPU: $(ratio "$lc" "$ec") (median of pair ratios $(median "${cpu_ratios[@]}"))"
  counted=""
  if [[ -n "$instructions_with" ]]; then
    rm -f "$work/efad.pdf" "$work/lo/text-utf8.pdf"
    ei=$(count_instructions "$efad" "$work/text.txt" /pt PDF Qt "$work/efad.pdf")
    li=$(count_instructions "$soffice" "-env:UserInstallation=file://$profile" --headless \
      --infilter="Text (encoded):UTF8,CRLF,," --convert-to pdf --outdir "$work/lo" "$work/text-utf8.txt")
    if [[ "${ei:-0}" -gt 0 && "${li:-0}" -gt 0 ]]; then
      printf 'instructions (%s)          %-15s %s\n' "$instructions_with" "$ei" "$li"
      echo "LibreOffice / EFAD2000 instructions: $(ratio "$li" "$ei")"
      counted=", instructions $(ratio "$li" "$ei")x"
    fi
  fi
  summary+=("$(printf '%-10s time %sx, CPU %sx (medians of pair ratios %sx, %sx)%s' "$kind" "$(ratio "$lt" "$et")" \
    "$(ratio "$lc" "$ec")" "$(median "${time_ratios[@]}")" "$(median "${cpu_ratios[@]}")" "$counted")")
  if command -v pdftotext >/dev/null; then
    pdftotext -enc UTF-8 "$work/efad.pdf" "$work/efad.txt"
    python3 "$root/tools/gen_compare_text.py" --utf8 "$work/text-utf8.txt" --check "$work/efad.txt" \
      --label " (EFAD2000)" || true
    pdftotext -enc UTF-8 "$work/lo/text-utf8.pdf" "$work/lo.txt"
    python3 "$root/tools/gen_compare_text.py" --utf8 "$work/text-utf8.txt" --check "$work/lo.txt" \
      --label " (LibreOffice)" || true
  fi
done
echo
echo "LibreOffice / EFAD2000, by text:"
printf '  %s\n' "${summary[@]}"

#!/usr/bin/env bash
# Side by side: EFAD2000 starting to its main window with a new document and
# quitting, against a plain Qt Widgets program (bench/bare_qt_window.cpp)
# that opens one empty main window and quits, and the same window with a
# menu title and a status message (bench/bare_qt_text_window.cpp: what
# drawing any text adds to a start). All run offscreen with
# private configuration, cache, data and runtime folders, WARMUP times each
# unmeasured (3 unless said), then RUNS times each (21 unless said), by
# turns, in the same run. Prints each program's median wall and CPU time
# and the median of the ratios of each pair (EFAD2000 / bare window, and
# EFAD2000 / window with text).
#
#   bench/compare_startup.sh [build folder]    (default build/bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
efad=$build/app/efad2000
bare=$build/bench/bare_qt_window
text=$build/bench/bare_qt_text_window
runs=${RUNS:-21}
warmup=${WARMUP:-3}
for p in "$efad" "$bare" "$text"; do
  [[ -x "$p" ]] || { echo "compare_startup: $p is missing; build the bench preset first." >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{config,cache,data,runtime}
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
export EFAD2000_CLOSE_WHEN_SHOWN=1

python3 - "$efad" "$bare" "$text" "$runs" "$warmup" <<'PY'
import os, statistics, subprocess, sys, time

efad, bare, text, runs, warmup = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])

def run(program):
    start = time.perf_counter()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"compare_startup: {program} ended with {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime

programs = [efad, bare, text]
for _ in range(warmup):
    for program in programs:
        run(program)
pairs = []
for i in range(runs):
    # Which program goes first turns too.
    order = programs[i % 3:] + programs[:i % 3]
    times = {program: run(program) for program in order}
    pairs.append((times[efad], times[bare], times[text]))

med = statistics.median
ew, ec = med(p[0][0] for p in pairs), med(p[0][1] for p in pairs)
bw, bc = med(p[1][0] for p in pairs), med(p[1][1] for p in pairs)
print(f"EFAD2000:    {ew:.4f} s wall, {ec:.4f} s CPU (medians of {runs})")
print(f"bare window: {bw:.4f} s wall, {bc:.4f} s CPU")
tw, tc = med(p[2][0] for p in pairs), med(p[2][1] for p in pairs)
print(f"window with text: {tw:.4f} s wall, {tc:.4f} s CPU")
print(f"ratio (median of pair ratios): {med(p[0][0] / p[1][0] for p in pairs):.2f}x wall, "
      f"{med(p[0][1] / p[1][1] for p in pairs):.2f}x CPU")
print(f"ratio to the window with text: {med(p[0][0] / p[2][0] for p in pairs):.2f}x wall, "
      f"{med(p[0][1] / p[2][1] for p in pairs):.2f}x CPU")
PY

#!/usr/bin/env bash
# Side by side: EFAD2000 starting to its main window with a new document and
# quitting, against a plain Qt Widgets program (bench/bare_qt_window.cpp)
# that opens one empty main window and quits. Both run offscreen with
# private configuration, cache, data and runtime folders, WARMUP times each
# unmeasured (3 unless said), then RUNS times each (21 unless said), by
# turns, in the same run. Prints each program's median wall and CPU time
# and the median of the ratios of each pair (EFAD2000 / bare window).
#
#   bench/compare_startup.sh [build folder]    (default build/bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
efad=$build/app/efad2000
bare=$build/bench/bare_qt_window
runs=${RUNS:-21}
warmup=${WARMUP:-3}
for p in "$efad" "$bare"; do
  [[ -x "$p" ]] || { echo "compare_startup: $p is missing; build the bench preset first." >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{config,cache,data,runtime}
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
export EFAD2000_CLOSE_WHEN_SHOWN=1

python3 - "$efad" "$bare" "$runs" "$warmup" <<'PY'
import os, statistics, subprocess, sys, time

efad, bare, runs, warmup = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def run(program):
    start = time.perf_counter()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"compare_startup: {program} ended with {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime

for _ in range(warmup):
    run(efad)
    run(bare)
pairs = []
for i in range(runs):
    # Which program goes first alternates too.
    if i % 2 == 0:
        e = run(efad)
        b = run(bare)
    else:
        b = run(bare)
        e = run(efad)
    pairs.append((e, b))

med = statistics.median
ew, ec = med(p[0][0] for p in pairs), med(p[0][1] for p in pairs)
bw, bc = med(p[1][0] for p in pairs), med(p[1][1] for p in pairs)
print(f"EFAD2000:    {ew:.4f} s wall, {ec:.4f} s CPU (medians of {runs})")
print(f"bare window: {bw:.4f} s wall, {bc:.4f} s CPU")
print(f"ratio (median of pair ratios): {med(p[0][0] / p[1][0] for p in pairs):.2f}x wall, "
      f"{med(p[0][1] / p[1][1] for p in pairs):.2f}x CPU")
PY

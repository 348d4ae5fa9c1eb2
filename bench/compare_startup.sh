#!/usr/bin/env bash
# Side by side: EFAD2000 starting to its main window with a new document and
# quitting, against three plain Qt Widgets programs that quit the same way:
# one empty main window (bench/bare_qt_window.cpp), the same window with a
# menu title and a status message (bench/bare_qt_text_window.cpp: what
# drawing any text adds to a start), and a window made of Qt's widgets alone
# that shows the furniture of EFAD2000's first window, splash picture
# included, kept and fontconfig set up as EFAD2000 keeps and sets them up
# (bench/bare_qt_furniture_window.cpp: what that window costs any Qt
# program). All run offscreen with private configuration, cache, data
# and runtime folders, WARMUP times each unmeasured (3 unless said), then
# RUNS times each (21 unless said), by turns, in the same run. Prints each
# program's median wall and CPU time and the median of the ratios of each
# pair: EFAD2000 / bare window, EFAD2000 / window with text, EFAD2000 /
# furniture window (what EFAD2000 costs beyond its furniture), and
# furniture window / bare window (what the furniture costs).
#
#   bench/compare_startup.sh [build folder]    (default build/bench)
#
# EFAD, BARE, TEXT and FURNITURE name other builds of the programs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
efad=${EFAD:-$build/app/efad2000}
bare=${BARE:-$build/bench/bare_qt_window}
text=${TEXT:-$build/bench/bare_qt_text_window}
furniture=${FURNITURE:-$build/bench/bare_qt_furniture_window}
runs=${RUNS:-21}
warmup=${WARMUP:-3}
for p in "$efad" "$bare" "$text" "$furniture"; do
  [[ -x "$p" ]] || { echo "compare_startup: $p is missing; build the bench preset first." >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{config,cache,data,runtime}
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
export EFAD2000_CLOSE_WHEN_SHOWN=1

python3 - "$efad" "$bare" "$text" "$furniture" "$runs" "$warmup" <<'PY'
import os, statistics, subprocess, sys, time

efad, bare, text, furniture = sys.argv[1:5]
runs, warmup = int(sys.argv[5]), int(sys.argv[6])

def run(program):
    start = time.perf_counter()
    proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"compare_startup: {program} ended with {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_utime + usage.ru_stime

programs = [efad, bare, text, furniture]
for _ in range(warmup):
    for program in programs:
        run(program)
rounds = []
for i in range(runs):
    # Which program goes first turns too.
    k = i % len(programs)
    order = programs[k:] + programs[:k]
    rounds.append({program: run(program) for program in order})

med = statistics.median
def times(program):
    return med(r[program][0] for r in rounds), med(r[program][1] for r in rounds)
def ratio(a, b):
    return (med(r[a][0] / r[b][0] for r in rounds), med(r[a][1] / r[b][1] for r in rounds))

for name, program in [("EFAD2000:", efad), ("bare window:", bare), ("window with text:", text),
                      ("furniture window:", furniture)]:
    wall, cpu = times(program)
    print(f"{name:<18} {wall:.4f} s wall, {cpu:.4f} s CPU" + (f" (medians of {runs})" if program == efad else ""))
print("ratios (medians of the pair ratios of each round):")
for name, a, b in [("EFAD2000 / bare window", efad, bare), ("EFAD2000 / window with text", efad, text),
                   ("EFAD2000 / furniture window", efad, furniture),
                   ("furniture window / bare window", furniture, bare)]:
    wall, cpu = ratio(a, b)
    print(f"  {name:<31} {wall:.2f}x wall, {cpu:.2f}x CPU")
PY

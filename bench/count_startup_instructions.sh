#!/usr/bin/env bash
# The instructions of a start, counted by callgrind (they do not drift with
# the machine's load as times do): EFAD2000 starting to its main window with
# a new document and quitting, beside the plain Qt programs that
# compare_startup.sh runs with it (the bare window and the window with
# EFAD2000's first-window furniture). Each runs offscreen with private
# folders under callgrind, one thread a file: once unmeasured (what a first
# start keeps for the next is kept), then RUNS times (3 unless said).
# Prints, for each program, the median count of its main thread and of all
# its threads together, and the ratios of the main threads' counts.
#
#   bench/count_startup_instructions.sh [build folder]    (default build/bench)
#
# EFAD, BARE and FURNITURE name other builds of the programs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
efad=${EFAD:-$build/app/efad2000}
bare=${BARE:-$build/bench/bare_qt_window}
furniture=${FURNITURE:-$build/bench/bare_qt_furniture_window}
runs=${RUNS:-3}
command -v valgrind >/dev/null || { echo "count_startup_instructions: valgrind is missing." >&2; exit 1; }
for p in "$efad" "$bare" "$furniture"; do
  [[ -x "$p" ]] || { echo "count_startup_instructions: $p is missing; build the bench preset first." >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{config,cache,data,runtime,out}
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
export EFAD2000_CLOSE_WHEN_SHOWN=1

python3 - "$work/out" "$runs" "$efad" "$bare" "$furniture" <<'PY'
import glob, os, statistics, subprocess, sys

out, runs = sys.argv[1], int(sys.argv[2])
efad, bare, furniture = sys.argv[3:6]

def counts(program, tag):
    """Instructions of the main thread and of all threads of one start."""
    prefix = os.path.join(out, tag)
    subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=no",
                    f"--callgrind-out-file={prefix}.%p", program],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    main, total = None, 0
    # One file a thread (".<pid>-<thread>"), beside one with no counts.
    for name in sorted(glob.glob(prefix + ".*-*")):
        with open(name) as f:
            n = next((int(line.split()[1]) for line in f if line.startswith(("summary:", "totals:"))), 0)
        total += n
        if name.endswith("-01"):
            main = n
    for name in glob.glob(prefix + ".*"):
        os.remove(name)
    return main, total

results = {}
for name, program in [("EFAD2000", efad), ("bare window", bare), ("furniture window", furniture)]:
    # The unmeasured start runs under callgrind too: what a start keeps for
    # the next is kept for the program file that ran, which under valgrind
    # is the tool's.
    counts(program, "warmup")
    got = [counts(program, name.replace(" ", "_") + str(i)) for i in range(runs)]
    results[name] = (statistics.median(m for m, _ in got), statistics.median(t for _, t in got))
    print(f"{name + ':':<18} {results[name][0] / 1e6:8.1f} M main thread, {results[name][1] / 1e6:8.1f} M all threads"
          f" (medians of {runs})")
print("main-thread ratios:")
for a, b in [("EFAD2000", "furniture window"), ("EFAD2000", "bare window"), ("furniture window", "bare window")]:
    print(f"  {a + ' / ' + b:<31} {results[a][0] / results[b][0]:.2f}x")
PY

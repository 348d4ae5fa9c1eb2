#!/usr/bin/env bash
# A long session on a real X server under a window manager: Xvfb and openbox
# are started on a display of their own, EFAD2000 and Zentrix are opened on
# it, and the command walker drives EFAD2000's windows through the X server
# (QT_QPA_PLATFORM=xcb) seed after seed until the time is up, while the
# activation goes from EFAD2000 to Zentrix and back and the pointer rests
# now over one window, now over another (tooltips). Every
# 30 seconds the window manager's resident memory and processor share are
# written down; the window manager must stay flat.
#
#   tools/soak.sh [--minutes N] [--build DIR] [--display :N] [--log FILE]
#                 [--first SEED] [--steps M]
#
# Run it pinned and niced beside other work, e.g.
#   taskset -c 2-7 nice tools/soak.sh --minutes 30
# The build directory (build/test unless given) must hold efad2000, zentrix
# and efad_command_walk. The log (soak.log in the current folder unless
# given) ends with the first and the last sample and the walk's figures.
# Exit status: 0 when the walk met no fault and the window manager neither
# doubled its memory nor took more than 50 % of a processor at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
minutes=30
build="$root/build/test"
display=":47"
log="$PWD/soak.log"
first=5001
steps=400
while [[ $# -gt 0 ]]; do
  case "$1" in
    --minutes) minutes=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --display) display=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    --first) first=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    *) echo "usage: $0 [--minutes N] [--build DIR] [--display :N] [--log FILE] [--first SEED] [--steps M]" >&2; exit 2 ;;
  esac
done

efad="$build/app/efad2000"
zentrix="$build/zentrix/zentrix"
walker="$build/tools/command_walk/efad_command_walk"
for p in "$efad" "$zentrix" "$walker"; do
  [[ -x "$p" ]] || { echo "soak: $p is not built" >&2; exit 2; }
done
for t in Xvfb openbox; do
  command -v "$t" >/dev/null || { echo "soak: $t is missing (tools/install-deps.sh installs it)" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/efad_soak_XXXXXX")
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

: >"$log"
note() { echo "$(date -u +%T) $*" | tee -a "$log"; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$scratch/openbox.log" 2>&1 &
wm=$!
pids+=("$wm")
sleep 2

# The programs keep their settings in the scratch folder.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" XDG_RUNTIME_DIR="$scratch/home/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$scratch/docs" "$scratch/job"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
cp "$root/tests/editing/data/zh_article.gbk" "$scratch/docs/article.txt"
cp "$root"/tests/zentrix/scripts/data/road/* "$scratch/job/"
(cd "$scratch/job" && exec "$zentrix") >"$scratch/zentrix.log" 2>&1 &
pids+=($!)
"$efad" "$scratch/docs/article.txt" >"$scratch/efad2000.log" 2>&1 &
pids+=($!)
sleep 5

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$wm/stat"; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$wm/status"; }
rss_start=$(rss)
note "openbox pid $wm: rss ${rss_start} kB at the start"
echo "time elapsed_s openbox_rss_kB openbox_cpu_pct" >>"$log"

# The walk, seed after seed, through the X server.
walk_out="$scratch/walk.out"
: >"$walk_out"
(
  seed=$first
  while [[ ! -e "$scratch/stop" ]]; do
    "$walker" --first "$seed" --seeds 4 --steps "$steps" -j 1 >>"$walk_out" 2>>"$scratch/walk.err" &
    echo $! >"$scratch/walker.pid"
    wait $! || true
    seed=$((seed + 4))
  done
) &
walk=$!

# The user turns from one program to the other, and the pointer rests over
# the windows in turn (tooltips), when xdotool is there.
if command -v xdotool >/dev/null; then
  (
    while true; do
      for program in efad2000 zentrix; do
        for w in $(xdotool search --classname "^$program\$" 2>/dev/null); do
          xdotool windowactivate "$w" >/dev/null 2>&1 || true
        done
        for at in "40 40" "300 300" "640 520"; do
          # shellcheck disable=SC2086
          xdotool mousemove $at >/dev/null 2>&1 || true
          sleep 5
        done
      done
    done
  ) &
  pids+=($!)
else
  note "xdotool is missing: the activation stays where the walk leaves it, the pointer does not move"
fi

start=$(date +%s)
end=$((start + minutes * 60))
before=$(ticks)
last_cpu=0
while (($(date +%s) < end)); do
  sleep 30
  kill -0 "$wm" 2>/dev/null || { note "openbox ended"; exit 1; }
  now=$(ticks)
  last_cpu=$(awk -v a="$before" -v b="$now" -v hz="$hz" 'BEGIN { printf "%.1f", (b - a) * 100 / (30 * hz) }')
  before=$now
  rss_end=$(rss)
  echo "$(date -u +%T) $(($(date +%s) - start)) $rss_end $last_cpu" | tee -a "$log"
done

# The walk stops with the seeds under way: the walker and its seed.
touch "$scratch/stop"
walker_pid=$(cat "$scratch/walker.pid" 2>/dev/null || true)
if [[ -n "$walker_pid" ]]; then
  # The walker goes first, so that the end of its seed is not counted as a
  # fault of the seed.
  seed_pids=$(pgrep -P "$walker_pid" || true)
  kill "$walker_pid" 2>/dev/null || true
  for p in $seed_pids; do kill "$p" 2>/dev/null || true; done
fi
wait "$walk" 2>/dev/null || true
seeds=$(awk '/^walk:/ { s += $2 } END { print s + 0 }' "$walk_out")
commands=$(awk '/^walk:/ { c += $(NF - 3) } END { print c + 0 }' "$walk_out")
faults=$(awk '/^walk:/ { f += $(NF - 1) } END { print f + 0 }' "$walk_out")
grep '^fault:' "$walk_out" >>"$log" || true
note "walk: $seeds seeds, $commands commands, $faults faults (whole runs of 4 seeds)"
note "openbox rss ${rss_start} kB at the start, ${rss_end} kB after $minutes minutes; cpu ${last_cpu} % over the last 30 s"
if ((faults > 0)) || ((rss_end > 2 * rss_start)) || awk -v c="$last_cpu" 'BEGIN { exit !(c > 50) }'; then
  exit 1
fi

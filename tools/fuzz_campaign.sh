#!/usr/bin/env bash
# A long fuzz run on the fuzz build (tools/setup.sh fuzz, or cmake --preset
# fuzz && cmake --build --preset fuzz): each named target (all when none is
# named) fuzzes a working copy of its corpus for SECONDS, at most JOBS at
# once, at the priority NICE says (10 unless set: a long run on a machine
# others use; NICE=0 gives each run a core of its own). Afterwards the inputs that reach new code are
# merged into fuzz/corpus/<name>, so that the short runs of the test build
# replay them; crashes and timeouts stay in build/fuzz/campaign/<name>/.
#   tools/fuzz_campaign.sh SECONDS [JOBS] [TARGET[:SECONDS]...]
# Figures (runs, runs a second, coverage, features, corpus, crashes) are in
# build/fuzz/campaign/summary.txt.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:?usage: tools/fuzz_campaign.sh SECONDS [JOBS] [TARGET...]}
jobs=${2:-3}
export NICE=${NICE:-10}
shift $(( $# >= 2 ? 2 : 1 ))
bin=$root/build/fuzz/fuzz
out=$root/build/fuzz/campaign
mkdir -p "$out"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for f in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp | sed 's/^fuzz_//')"); done
fi

run_one() {
  local name=${1%%:*} seconds=$2 root=$3 bin=$4 out=$5
  [[ $1 == *:* ]] && seconds=${1##*:}
  local dir=$out/$name
  rm -rf "$dir" && mkdir -p "$dir/corpus" "$dir/artifacts"
  [[ -d $root/fuzz/corpus/$name ]] && cp -r "$root/fuzz/corpus/$name/." "$dir/corpus/"
  # Timeouts are measured on the wall clock: on a loaded machine a low
  # priority run may wait long for its turns, so the limit is generous. The
  # processor time tells the runs a second the target itself makes.
  ASAN_OPTIONS=detect_leaks=1 /usr/bin/time -f '%U %S' -o "$dir/cpu.txt" nice -n "$NICE" "$bin/fuzz_$name" \
    -max_total_time="$seconds" -timeout=120 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" >"$dir/log.txt" 2>&1
  local status=$?
  # New inputs that reach code the kept corpus does not.
  mkdir -p "$root/fuzz/corpus/$name"
  nice -n "$NICE" "$bin/fuzz_$name" -merge=1 -rss_limit_mb=2048 -timeout=120 "$root/fuzz/corpus/$name" "$dir/corpus" \
    >"$dir/merge.txt" 2>&1
  local runs rate cov ft files crashes
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log.txt" | awk '{print $2}')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$dir/log.txt" | awk '{print $2}')
  cov=$(grep -o 'cov: [0-9]*' "$dir/log.txt" | tail -1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$dir/log.txt" | tail -1 | awk '{print $2}')
  files=$(find "$root/fuzz/corpus/$name" -type f | wc -l)
  cpu=$(tail -1 "$dir/cpu.txt" 2>/dev/null | awk '{print $1 + $2}')
  crashes=$(find "$dir/artifacts" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  printf '%-18s %5ss status=%s runs=%s runs/s=%s cpu_s=%s runs/cpu_s=%s cov=%s ft=%s corpus=%s crashes=%s\n' "$name" \
    "$seconds" "$status" "${runs:-?}" "${rate:-?}" "${cpu:-?}" \
    "$(awk -v r="${runs:-0}" -v c="${cpu:-0}" 'BEGIN { if (c > 0) printf "%d", r / c; else print "?" }')" \
    "${cov:-?}" "${ft:-?}" "$files" "$crashes" >>"$out/summary.txt"
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$root" "$bin" "$out"
cat "$out/summary.txt"

#!/usr/bin/env bash
# One entry point for a fresh machine. The builds are the presets of
# CMakePresets.json.
#   tools/setup.sh run    install what is missing, build the release build,
#                         start Zentrix in the folder this command was called
#                         from
#   tools/setup.sh test   install what is missing, build the test build (one
#                         instrumented clang build: sanitizers on, fuzz
#                         targets included), run every test
#                         and each fuzz target briefly on its corpus (a
#                         replay: the libraries carry no libFuzzer coverage);
#                         then the build users run (the release build's
#                         compiler and options) with the tests, and run
#                         every test in it. Both builds are tested whatever
#                         the first one's tests give; the status is a
#                         failure when any test failed.
#   tools/setup.sh fuzz   the optimised fuzz build, the libraries with
#                         libFuzzer's coverage, each target run briefly; a
#                         long run: tools/fuzz_campaign.sh
set -euo pipefail
mode=${1:-run}
caller_dir=$PWD
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/install-deps.sh

jobs=$(nproc)
# Tests spend part of their time waiting on the programs they start, the
# display and the disk: one more test than processors keeps them busy.
test_jobs=$((jobs + 1))
case "$mode" in
  run)
    cmake --preset release
    cmake --build --preset release
    cd "$caller_dir"
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
      echo "no display: starting under xvfb-run" >&2
      exec xvfb-run -a "$root/build/release/zentrix/zentrix"
    fi
    exec "$root/build/release/zentrix/zentrix"
    ;;
  test)
    # An older test build made with another compiler is made again.
    if [[ -f build/test/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' build/test/CMakeCache.txt; then
      rm -rf build/test
    fi
    cmake --preset test
    cmake --build --preset test
    status=0
    ctest --preset test -j"$test_jobs" || status=1
    # The build users run: what the optimiser makes of the code, and the
    # timing of an optimised program, meet the tests there.
    cmake --preset release-test
    cmake --build --preset release-test
    ctest --preset release-test -j"$test_jobs" || status=1
    exit "$status"
    ;;
  fuzz)
    cmake --preset fuzz
    # The targets and what they link: no window library, no program.
    cmake --build --preset fuzz --target fuzz_targets
    ctest --preset fuzz -j"$jobs"
    ;;
  *)
    echo "usage: tools/setup.sh run|test|fuzz" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# One entry point for a fresh machine.
#   tools/setup.sh run    install what is missing, build, start Zentrix in the
#                         folder this command was called from
#   tools/setup.sh test   install what is missing, build the test build
#                         (sanitizers on), run every test
set -euo pipefail
mode=${1:-run}
caller_dir=$PWD
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash tools/install-deps.sh

jobs=$(nproc)
case "$mode" in
  run)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DEFAD_BUILD_TESTS=OFF
    cmake --build build/release
    cd "$caller_dir"
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
      echo "no display: starting under xvfb-run" >&2
      exec xvfb-run -a "$root/build/release/zentrix/zentrix"
    fi
    exec "$root/build/release/zentrix/zentrix"
    ;;
  test)
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEFAD_SANITIZE=ON -DEFAD_BUILD_TESTS=ON -DEFAD_BUILD_BENCH=ON
    cmake --build build/test
    if [[ -f fuzz/CMakeLists.txt ]]; then
      CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DEFAD_BUILD_TESTS=OFF -DEFAD_BUILD_FUZZ=ON
      cmake --build build/fuzz
      (cd build/fuzz && ctest --output-on-failure -j"$jobs")
    fi
    cd build/test
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
    ;;
  *)
    echo "usage: tools/setup.sh run|test" >&2
    exit 2
    ;;
esac

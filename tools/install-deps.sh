#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests, the
# benchmarks and the soak (tools/soak.sh) need and the machine does not have
# yet. Does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ python3 pkg-config
  qt6-base-dev qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei fonts-wqy-microhei
  fonts-noto-cjk fonts-arphic-gbsn00lp fonts-arphic-gkai00mp fonts-arphic-ukai fonts-arphic-uming
  fonts-cwtex-fs fonts-liberation2 fonts-dejavu-core
  clang lld libclang-rt-14-dev
  zlib1g-dev libdeflate-dev libharfbuzz-dev poppler-utils mupdf-tools ghostscript qpdf xvfb xauth gettext lhasa
  openbox xdotool x11-utils
  python3-dbf
  libreoffice-writer-nogui libreoffice-calc-nogui
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

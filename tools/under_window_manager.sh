#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, on the first free display)
# under a window manager (openbox), with QT_QPA_PLATFORM=xcb: for the tests
# of what the window manager decides, such as the window that comes to the
# front when another one closes. The server and the window manager end with
# the command; its exit status is the script's. Exit 77 (a skipped test to
# ctest) when Xvfb or openbox is missing.
#
#   tools/under_window_manager.sh COMMAND [ARGUMENT...]
set -u

for t in Xvfb openbox xprop; do
  if ! command -v "$t" >/dev/null; then
    echo "under_window_manager: $t is missing (tools/install-deps.sh installs it)"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/efad_wm_XXXXXX")
xvfb=""
wm=""
cleanup() {
  [[ -n "$wm" ]] && kill "$wm" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# The server writes the display it took once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 300); do
  [[ -s "$scratch/display" ]] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s "$scratch/display" ]]; then
  echo "under_window_manager: Xvfb did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$scratch/display")"

# The server answers before the window manager starts.
for _ in $(seq 100); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done

# openbox with its settings in the scratch folder; ready once it names
# itself on the root window. A window manager that cannot have the display
# at once (another server starting or ending beside this one on a busy
# machine) is started again, a few times.
export XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
started=""
for _ in 1 2 3; do
  openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 300); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      started=1
      break
    fi
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$started" ]] && break
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  wm=""
  sleep 1
done
if [[ -z "$started" ]]; then
  echo "under_window_manager: openbox did not start on $DISPLAY" >&2
  cat "$scratch/openbox.log" >&2
  exit 1
fi

export QT_QPA_PLATFORM=xcb
"$@"
exit $?

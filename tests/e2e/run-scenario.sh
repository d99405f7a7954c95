#!/usr/bin/env bash
# Runs one end-to-end scenario (see lib.sh and README.md) on a display of its own, with a private home, a
# private session bus and the accessibility bus on it; exit 77 (skipped) when the virtual X server,
# xdotool, the accessibility bus or its Python binding is missing.
set -euo pipefail
scenario=$1
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$scenario" .sh)
for tool in Xvfb xdotool python3 dbus-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
E2E_ATSPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher
[[ -x "$E2E_ATSPI_LAUNCHER" ]] || { echo "SKIPPED: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: python3-pyatspi is not installed"; exit 77; }
[[ -x "${SORVANE_PROGRAM:-}" ]] || { echo "SORVANE_PROGRAM is not set to the program" >&2; exit 1; }

# How much slower than a quiet machine of reference this one runs now (its speed and its load: a short
# count, timed a few times), times the build's own slowness (E2E_BUILD_SLOWNESS, 3 under AddressSanitizer),
# in percent: every wait of lib.sh and the scenario's own time limit (E2E_LIMIT seconds on a quiet machine)
# stretch by it. The machine's part is held between 1 and 4 times, which ctest's timeout allows for.
machine_percent=$(/usr/bin/python3 - <<'PY'
import time
REFERENCE = 0.035  # seconds for the count on a quiet machine of reference
runs = []
for _ in range(5):
    start = time.perf_counter()
    sum(range(2000000))
    runs.append(time.perf_counter() - start)
    time.sleep(0.05)
print(int(min(4.0, max(1.0, sorted(runs)[2] / REFERENCE)) * 100))
PY
)
export E2E_SLOWNESS_PERCENT=$(( machine_percent * ${E2E_BUILD_SLOWNESS:-1} ))
E2E_LIMIT=$(( ${E2E_LIMIT:-120} * E2E_SLOWNESS_PERCENT / 100 ))
export E2E_DEADLINE=$(( $(date +%s) + E2E_LIMIT ))

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-e2e-$name-XXXXXX")
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$PWD/e2e-artifacts}/$name
mkdir -p "$E2E_ARTIFACTS"
export E2E_DIR E2E_ARTIFACTS
export HOME="$E2E_DIR/home" XDG_CONFIG_HOME="$E2E_DIR/home/.config" XDG_DATA_HOME="$E2E_DIR/home/.local/share"
export XDG_STATE_HOME="$E2E_DIR/home/.local/state" XDG_CACHE_HOME="$E2E_DIR/home/.cache"
# Its own short folder: a socket's whole path must fit in 108 bytes, and the scratch folder's name is long.
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/sorvane-run-XXXXXX)
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"
# Qt shows its widgets on the accessibility bus whether or not a screen reader says it runs.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset WAYLAND_DISPLAY SESSION_MANAGER QT_ACCESSIBILITY NO_AT_BRIDGE

# E2E_SCREEN_SIZE (WIDTHxHEIGHT) sets the screen's size, 1280x1024 unless given.
# A free display number, chosen by the server itself and written to a pipe. No key repeat: on a busy
# machine a key can stay down long enough to repeat (a check box ticked twice is not ticked).
# The screen is also kept as a file (XWD), so that a scenario can look at what is shown. A server that
# takes no connection (the number is told before it listens; another program's server that ends at the
# same time may take the number's socket with it) is started again. No reset either: by default the server
# resets when its last client leaves (here a helper's check, or the accessibility launcher once it has
# set its root property), and closes a connection that arrives meanwhile, so the program could not
# connect to a display that was up a moment before and after.
_e2e_display_up() { xdotool getdisplaygeometry >/dev/null 2>&1; }
xvfb_pid=""
for attempt in 1 2 3; do
  rm -f "$E2E_DIR/display"
  mkfifo "$E2E_DIR/display"
  Xvfb -displayfd 3 -nolisten tcp -noreset -r -ardelay 60000 -screen 0 "${E2E_SCREEN_SIZE:-1280x1024}x24" -fbdir "$E2E_DIR" 3>"$E2E_DIR/display" >"$E2E_DIR/xvfb.log" 2>&1 &
  xvfb_pid=$!
  display_number=""
  read -r -t 10 display_number <"$E2E_DIR/display" || true
  if [[ -n "$display_number" ]]; then
    export DISPLAY=":$display_number" E2E_SCREEN="$E2E_DIR/Xvfb_screen0"
    for _ in $(seq 50); do _e2e_display_up && break; sleep 0.1; done
    sleep 0.5
    _e2e_display_up && break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
if [[ -z "$xvfb_pid" ]]; then
  echo "Xvfb did not start" >&2; cat "$E2E_DIR/xvfb.log" >&2; rm -rf "$E2E_DIR" "$XDG_RUNTIME_DIR"; exit 1
fi

# A session bus of the scenario's own, and on it the accessibility bus (with its registry), which the
# program joins and the helpers read.
bus_pid="" atspi_pid=""
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>"$E2E_DIR/dbus.log") || true
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus_info") bus_pid=$(sed -n 2p <<<"$bus_info")
if [[ -z "$DBUS_SESSION_BUS_ADDRESS" || -z "$bus_pid" ]]; then
  echo "the session bus did not start" >&2; cat "$E2E_DIR/dbus.log" >&2; kill "$xvfb_pid"; rm -rf "$E2E_DIR" "$XDG_RUNTIME_DIR"; exit 1
fi
export DBUS_SESSION_BUS_ADDRESS
"$E2E_ATSPI_LAUNCHER" --launch-immediately --a11y=1 >"$E2E_DIR/atspi.log" 2>&1 &
atspi_pid=$!
# Asked before the launcher has its name, the bus would start another launcher of its own.
_atspi_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
# The registry, which the accessibility bus starts when first asked; it outlives the bus for a while.
_atspi_registry_pid() {
  local address
  address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null) || return 0
  dbus-send --bus="${address// /}" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.atspi.Registry 2>/dev/null | awk '{ print $NF }'
}
for _ in $(seq 100); do _atspi_up && break; sleep 0.1; done
if ! _atspi_up; then
  echo "the accessibility bus did not start" >&2; cat "$E2E_DIR/atspi.log" >&2
  kill "$atspi_pid" "$bus_pid" "$xvfb_pid" 2>/dev/null; rm -rf "$E2E_DIR" "$XDG_RUNTIME_DIR"; exit 1
fi

source "$here/lib.sh"
status=0 watchdog_pid=""
finish() {
  status=$?
  set +e
  trap - DEBUG ERR USR1
  kill "$watchdog_pid" 2>/dev/null
  if (( status != 0 )) && [[ ! -e "$E2E_DIR/.reported" ]]; then
    echo "FAILED: at line $_e2e_line$_e2e_in of $name.sh: ${_e2e_failed_command:-a command} ended with status $status" >&2
  fi
  if (( status != 0 )); then
    e2e_screenshot failure
    [[ -n "$SORVANE_PID" ]] && e2e_dump '.*' >"$E2E_ARTIFACTS/accessibility-tree.txt" 2>&1
    cp "$E2E_DIR"/*.log "$E2E_ARTIFACTS/" 2>/dev/null || true
    echo "--- Sorvane's output ---" >&2
    cat "$E2E_DIR/sorvane.log" >&2 2>/dev/null || true
  fi
  # A thread held in a request of the test file system would keep the program from being reaped.
  e2e_hangfs_stop
  e2e_refusefs_stop
  [[ -n "$SORVANE_PID" ]] && kill "$SORVANE_PID" 2>/dev/null && wait "$SORVANE_PID" 2>/dev/null
  registry_pid=$(_atspi_registry_pid)
  kill "$atspi_pid" 2>/dev/null; wait "$atspi_pid" 2>/dev/null
  [[ "$registry_pid" =~ ^[0-9]+$ ]] && kill "$registry_pid" 2>/dev/null
  kill "$bus_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null
  rm -rf "$E2E_DIR" "$XDG_RUNTIME_DIR"
  exit "$status"
}
trap finish EXIT
# The scenario's line being run, and the command that failed, for a scenario that ends without saying why
# (a helper's command failing under `set -e`) or runs past its time.
scenario_path=$(cd "$(dirname "$scenario")" && pwd)/$(basename "$scenario")
_e2e_line=0 _e2e_in="" _e2e_failed_command=""
_e2e_track() {
  [[ "${BASH_SOURCE[1]}" == "$scenario_path" ]] || return 0
  if [[ "${FUNCNAME[1]}" == source ]]; then
    _e2e_line=${BASH_LINENO[0]} _e2e_in=""
  elif [[ "${BASH_SOURCE[2]:-}" == "$scenario_path" ]]; then
    _e2e_in=" (in ${FUNCNAME[1]}, line ${BASH_LINENO[0]})"
  fi
}
set -o functrace -o errtrace
trap _e2e_track DEBUG
trap '_e2e_failed_command=$BASH_COMMAND' ERR
# Past its time, the scenario fails on its own, saying where it was, before ctest's timeout would kill it
# without a word.
_e2e_past_time() {
  trap - DEBUG ERR
  touch "$E2E_DIR/.reported"
  echo "FAILED: past the scenario's $E2E_LIMIT s (a slowness of $E2E_SLOWNESS_PERCENT %) at line $_e2e_line$_e2e_in of $name.sh, $(e2e_waiting_for)" >&2
  exit 1
}
trap _e2e_past_time USR1
(
  trap - DEBUG ERR USR1
  sleep "$E2E_LIMIT" & sleeper=$!
  trap 'kill $sleeper; exit 0' TERM
  wait "$sleeper" && kill -USR1 $$
) >/dev/null 2>&1 </dev/null &
watchdog_pid=$!
echo "Scenario $name on display $DISPLAY, $E2E_LIMIT s (a slowness of $E2E_SLOWNESS_PERCENT %)"
source "$scenario_path"
trap - DEBUG ERR
echo "PASSED: $name"

#!/usr/bin/env bash
# Runs one end-to-end scenario (see lib.sh) on a display of its own with a private home; exit 77 (skipped)
# when the virtual X server or xdotool is missing.
set -euo pipefail
scenario=$1
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$scenario" .sh)
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
[[ -x "${SORVANE_PROGRAM:-}" ]] || { echo "SORVANE_PROGRAM is not set to the program" >&2; exit 1; }

E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-e2e-$name-XXXXXX")
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$PWD/e2e-artifacts}/$name
mkdir -p "$E2E_ARTIFACTS"
export E2E_DIR E2E_ARTIFACTS
export HOME="$E2E_DIR/home" XDG_CONFIG_HOME="$E2E_DIR/home/.config" XDG_DATA_HOME="$E2E_DIR/home/.local/share"
export XDG_STATE_HOME="$E2E_DIR/home/.local/state" XDG_CACHE_HOME="$E2E_DIR/home/.cache"
export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$HOME/Documents"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY SESSION_MANAGER

# A free display number, chosen by the server itself and written to a pipe. No key repeat: on a busy
# machine a key can stay down long enough to repeat (a check box ticked twice is not ticked).
mkfifo "$E2E_DIR/display"
# The screen is also kept as a file (XWD), so that a scenario can look at what is shown.
Xvfb -displayfd 3 -nolisten tcp -r -ardelay 60000 -screen 0 1280x1024x24 -fbdir "$E2E_DIR" 3>"$E2E_DIR/display" >"$E2E_DIR/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=""
read -r -t 10 display_number <"$E2E_DIR/display" || true
if [[ -z "$display_number" ]]; then
  echo "Xvfb did not start" >&2; cat "$E2E_DIR/xvfb.log" >&2; kill "$xvfb_pid" 2>/dev/null; rm -rf "$E2E_DIR"; exit 1
fi
export DISPLAY=":$display_number" E2E_SCREEN="$E2E_DIR/Xvfb_screen0"

source "$here/lib.sh"
status=0
finish() {
  status=$?
  set +e
  if (( status != 0 )); then
    e2e_screenshot failure
    cp "$E2E_DIR"/*.log "$E2E_ARTIFACTS/" 2>/dev/null || true
    echo "--- Sorvane's output ---" >&2
    cat "$E2E_DIR/sorvane.log" >&2 2>/dev/null || true
  fi
  [[ -n "$SORVANE_PID" ]] && kill "$SORVANE_PID" 2>/dev/null && wait "$SORVANE_PID" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null
  rm -rf "$E2E_DIR"
  exit "$status"
}
trap finish EXIT
echo "Scenario $name on display $DISPLAY"
source "$scenario"
echo "PASSED: $name"

#!/usr/bin/env bash
# Starts a program on the desktop; without one, on a virtual display behind a VNC server on 127.0.0.1 only.
set -euo pipefail
program="$1"; shift
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program" "$@"
fi
display_number=${SORVANE_DISPLAY:-77}
while [[ -e "/tmp/.X${display_number}-lock" ]]; do display_number=$((display_number + 1)); done
Xvfb ":${display_number}" -screen 0 1600x1000x24 -nolisten tcp >/tmp/sorvane-xvfb.log 2>&1 &
xvfb_pid=$!
port=$((5900 + display_number % 100))
cleanup() { kill "$vnc_pid" "$xvfb_pid" 2>/dev/null || true; }
for _ in $(seq 50); do [[ -e "/tmp/.X11-unix/X${display_number}" ]] && break; sleep 0.1; done
x11vnc -display ":${display_number}" -localhost -rfbport "$port" -forever -shared -nopw -quiet \
  >/tmp/sorvane-x11vnc.log 2>&1 &
vnc_pid=$!
trap cleanup EXIT
echo "No display: Sorvane runs on virtual display :${display_number}."
echo "Connect a VNC viewer to 127.0.0.1:${port} (listening on this machine only)."
DISPLAY=":${display_number}" "$program" "$@"

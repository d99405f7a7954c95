#!/usr/bin/env bash
# Starts a program on the desktop; without one, on a virtual display behind a VNC server that listens on
# 127.0.0.1 only and asks for a password made for this run (printed below). The display itself takes only
# clients that hold this run's X cookie.
set -euo pipefail
program="$1"; shift
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program" "$@"
fi

for tool in Xvfb xauth x11vnc; do
  command -v "$tool" >/dev/null || { echo "No display, and $tool is not installed (make run installs it)." >&2; exit 1; }
done

private=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-display-XXXXXX")  # mode 0700: ours alone
xvfb_pid=""; vnc_pid=""
cleanup() {
  [[ -n "$vnc_pid" ]] && kill "$vnc_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$private"
}
trap cleanup EXIT

random_text() { head -c 64 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c "$1"; }

# The X cookie: without it no client (of another user, say) can use the display.
export XAUTHORITY="$private/Xauthority"
touch "$XAUTHORITY"
cookie=$(random_text 32)

# The server picks a free display number and writes it to the pipe.
mkfifo "$private/display"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1600x1000x24 \
  3>"$private/display" >"$private/xvfb.log" 2>&1 &
xvfb_pid=$!
display_number=""
read -r -t 15 display_number <"$private/display" || true
if [[ -z "$display_number" ]]; then
  echo "The virtual display did not start:" >&2; cat "$private/xvfb.log" >&2; exit 1
fi
xauth -f "$XAUTHORITY" add ":${display_number}" . "$cookie"

# A password for this run only, handed to the VNC server in a file it removes after reading.
password=$(random_text 12)
(umask 077; printf '%s\n' "$password" >"$private/vncpass")
# The server takes the first free port from 5900 on and says which (PORT=...).
x11vnc -display ":${display_number}" -auth "$XAUTHORITY" -localhost -autoport 5900 -forever -shared \
  -passwdfile "rm:$private/vncpass" >"$private/x11vnc.log" 2>&1 &
vnc_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^PORT=\([0-9][0-9]*\)$/\1/p' "$private/x11vnc.log" | head -n 1)
  [[ -n "$port" ]] && break
  kill -0 "$vnc_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "The VNC server did not start:" >&2; cat "$private/x11vnc.log" >&2; exit 1
fi

echo "No display: Sorvane runs on virtual display :${display_number}."
echo "Connect a VNC viewer to 127.0.0.1:${port} (this machine only) with the password: ${password}"
echo "(From another machine: ssh -L ${port}:127.0.0.1:${port} this-machine, then connect to localhost:${port}.)"
DISPLAY=":${display_number}" "$program" "$@"

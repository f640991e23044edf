#!/usr/bin/env bash
# Takes docs/screenshot.png: a fresh install of the built board (the starter
# board, in the default skin) under a private Xvfb, cut to the window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'kill "$board_pid" "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
board_pid=""
xvfb_pid=""

# Not dist/, which holds the developer's own board.
cmake --install "$root/build" --prefix "$work" > /dev/null

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x640x24 -nolisten tcp -noreset 2>/dev/null &
xvfb_pid=$!
read -r -t 10 display_number <&"$display_fd"
export DISPLAY=":$display_number"

# A name of its own, so that a board running on this machine does not meet
# this one's single-instance guard.
mv "$work/Tavrik" "$work/Tavrik-screenshot"
SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" "$work/Tavrik-screenshot" 2>/dev/null &
board_pid=$!
window=""
for _ in $(seq 50); do
  window="$(xdotool search --onlyvisible --name '^Quorin主持音效助手' 2>/dev/null | head -1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "the board did not show" >&2; exit 1; }
sleep "${TAVRIK_SCREENSHOT_DELAY:-3}"  # past the fade-in
import -window "$window" "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"

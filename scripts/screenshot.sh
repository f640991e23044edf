#!/usr/bin/env bash
# Takes docs/screenshot.png: a fresh install of the built board (the starter
# board, in the default skin) under a private Xvfb, cut to the window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/xvfb.sh"
work="$(mktemp -d)"
tavrik_at_exit 'rm -rf "$work"'

# Not dist/, which holds the developer's own board.
cmake --install "$root/build" --prefix "$work" > /dev/null

tavrik_start_xvfb 1024x640x24

# A name of its own, so that a board running on this machine does not meet
# this one's single-instance guard.
mv "$work/Tavrik" "$work/Tavrik-screenshot"
SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" "$work/Tavrik-screenshot" 2>/dev/null &
board_pid=$!
tavrik_at_exit 'kill "$board_pid" 2>/dev/null'
window=""
for _ in $(seq 50); do
  window="$(xdotool search --onlyvisible --name '^Quorin主持音效助手' 2>/dev/null | head -1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "the board did not show" >&2; exit 1; }
# Past the fade-in: the window's opacity property is full, or gone, once the
# board is opaque.
for _ in $(seq 100); do
  opacity="$(xprop -id "$window" _NET_WM_WINDOW_OPACITY 2>/dev/null || true)"
  [[ "$opacity" == *"not found"* || "$opacity" == *"= 4294967295"* ]] && break
  sleep 0.1
done
import -window "$window" "$root/docs/screenshot.png"
echo "wrote $root/docs/screenshot.png"

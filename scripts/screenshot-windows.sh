#!/usr/bin/env bash
# Takes docs/windows-wine.png: a fresh install of the Windows board from
# build-windows-board/ (./package-windows or ./test-windows-board builds it),
# the starter board in the default skin, under Wine on a private Xvfb, cut to
# the window. Wine's prefix is the build's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/xvfb.sh"
work="$(mktemp -d)"
tavrik_at_exit 'rm -rf "$work"'
cmake --install "$root/build-windows-board" --prefix "$work" >/dev/null

export WINEPREFIX="$root/build-windows-board/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
tavrik_start_xvfb 1024x640x24
tavrik_at_exit 'wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1'
SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=windows wine "$work/Tavrik.exe" >/dev/null 2>&1 &
window=""
for _ in $(seq 300); do
  window="$(xdotool search --onlyvisible --name '^Quorin主持音效助手' 2>/dev/null | head -1 || true)"
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "the board did not show" >&2; exit 1; }
sleep 3  # past the fade-in
import -window "$window" "$root/docs/windows-wine.png"
echo "wrote $root/docs/windows-wine.png"

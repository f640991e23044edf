# A private X server for the commands that need a display and may run where
# there is none: ./test, ./bench/figures, ./bench/hotkey, ./bench/first_start,
# scripts/screenshot.sh and scripts/sanitize.sh. Sourced, not run.
#
#   tavrik_at_exit COMMAND          runs COMMAND when the script exits, the
#                                   last one given first
#   tavrik_start_xvfb [WxHxDEPTH]   starts an Xvfb on a free display number,
#                                   exports DISPLAY, and ends the server by its
#                                   process id when the script exits

tavrik_exit_steps=()
tavrik_xvfb_pid=""

tavrik_run_exit_steps() {
  local i
  for ((i = ${#tavrik_exit_steps[@]} - 1; i >= 0; i--)); do
    eval "${tavrik_exit_steps[i]}" || true
  done
}

tavrik_at_exit() {
  tavrik_exit_steps+=("$1")
  trap tavrik_run_exit_steps EXIT
}

tavrik_stop_xvfb() {
  if [[ -n "$tavrik_xvfb_pid" ]]; then
    kill "$tavrik_xvfb_pid" 2>/dev/null || true
    wait "$tavrik_xvfb_pid" 2>/dev/null || true
    tavrik_xvfb_pid=""
  fi
}

tavrik_start_xvfb() {
  local screen="${1:-1280x800x24}" display_fd display_number=""
  # Xvfb picks a free display number and writes it to the pipe. -noreset: a
  # client that connects while the server resets, after the last one left,
  # would be refused.
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "$screen" -nolisten tcp -noreset 2>/dev/null &
  tavrik_xvfb_pid=$!
  tavrik_at_exit tavrik_stop_xvfb
  read -r -t 10 display_number <&"$display_fd" || true
  exec {display_fd}>&-
  if [[ -z "$display_number" ]]; then
    echo "Xvfb did not start within 10 s" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
}

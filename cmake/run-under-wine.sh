#!/bin/sh
# Runs one Windows program under Wine for ctest and test discovery. Wine
# starts its helper processes (the desktop, the RPC service) on demand from
# whichever program first needs them, and they inherit that program's
# output and live on for a while after it. Were that output ctest's pipe,
# ctest would wait for them: the program writes to a file instead, which is
# passed on once it has ended.
#
# Every program run here is a GoogleTest program, whose main prints a line
# before anything else. Now and then (about one run of the whole suite in
# forty on a loaded machine) Wine ends a program before its main with a
# failure status and no output at all: such a start, and only such a start,
# is tried once more, saying so.
output="$(mktemp)"
run() {
  status=0
  wine "$@" >"$output" 2>&1 || status=$?
}
run "$@"
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
  echo "Wine ended the program before its main (status $status, no output): once more"
  run "$@"
fi
cat "$output"
rm -f "$output"
exit "$status"

#!/bin/sh
# Runs one Windows program under Wine for ctest and test discovery. Wine
# starts its helper processes (the desktop, the RPC service) on demand from
# whichever program first needs them, and they inherit that program's
# output and live on for a while after it. Were that output ctest's pipe,
# ctest would wait for them: the program writes to a file instead, which is
# passed on once it has ended.
output="$(mktemp)"
status=0
wine "$@" >"$output" 2>&1 || status=$?
cat "$output"
rm -f "$output"
exit "$status"

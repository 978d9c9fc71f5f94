#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program of the sanitized build (ctest and test discovery call
# it in front of the program).
#
# LeakSanitizer checks for leaks at exit by stopping every thread under ptrace.
# Now and then its tracer itself crashes there ("Tracer caught signal 11 ...
# LeakSanitizer has encountered a fatal error"), a known fault of the tool,
# google/sanitizers#1353: the test had passed and no leak was looked at. That
# fault, and only it, earns the program one more run, whose result stands;
# every other failure, a crash at exit and a leak report included, is
# reported as it came.
set -uo pipefail
out=$(mktemp)
trap 'rm -f -- "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if (( status != 0 )) && grep -q 'Tracer caught signal' "$out" &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$out" &&
   ! grep -q -E '^\[  FAILED  \]|ERROR: (AddressSanitizer|LeakSanitizer): ' "$out"; then
  echo "sanitized-run: LeakSanitizer's tracer crashed at exit after the test ran; running it once more" >&2
  "$@"
  status=$?
fi
exit "$status"

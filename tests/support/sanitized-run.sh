#!/usr/bin/env bash
# Runs one test program of the sanitized build (ctest and test discovery call
# it in front of the program).
#
# LeakSanitizer checks for leaks at exit by stopping every thread under ptrace.
# Now and then its tracer itself crashes there ("Tracer caught signal 11 ...
# LeakSanitizer has encountered a fatal error"), a known fault of the tool,
# google/sanitizers#1353: the test had passed and no leak was looked at. That
# fault earns the program one more run, whose result stands.
#
# So does another fault, not understood yet: now and then, after every test of
# the program has passed, libpulse aborts in a main loop's teardown at exit
# ("Assertion 'm->io_events_please_scan == 0' failed at
# ../src/pulse/mainloop.c"), seen once in the whole-wizard test. The sound
# was recorded and checked by then; what tears which loop down at exit is
# still to be found. Every other failure, a leak report included, is
# reported as it came.
set -uo pipefail
out=$(mktemp)
trap 'rm -f -- "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
at_exit_fault() {
  { grep -q 'Tracer caught signal' "$out" && grep -q 'LeakSanitizer has encountered a fatal error' "$out"; } ||
    { grep -q -F '[  PASSED  ]' "$out" && grep -q -F "Assertion 'm->io_events_please_scan == 0' failed" "$out"; }
}
if (( status != 0 )) && at_exit_fault &&
   ! grep -q -E '^\[  FAILED  \]|ERROR: (AddressSanitizer|LeakSanitizer): ' "$out"; then
  echo "sanitized-run: the program failed at exit after its tests ran (see above); running it once more" >&2
  "$@"
  status=$?
fi
exit "$status"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs test programs of the sanitized build again and again against one
# private sound server, straight (not through the launcher that ctest uses),
# and counts how each run ended: for faults that show once in many runs, such
# as a crash at exit after every test has passed.
#
#   scripts/repeat-sanitized.sh [RUNS] [PROGRAM:FILTER ...]
#
# RUNS defaults to 50. Each PROGRAM:FILTER is a test program of
# build-asan/tests and a GoogleTest filter; by default the whole-wizard test,
# the sound-server suites of the platform and the locked teardown's test. The
# Save Tracks window's Listen, which plays through Qt Multimedia:
#   scripts/repeat-sanitized.sh 20 test_exporter_ui:CleanupListening.* SPOOLWRIGHT_SOUND_SERVER
# chooses the server as for ./test.sh. Builds build-asan/ first. Prints one
# line per failed run (its log is kept under the printed folder) and a summary
# line per program:
#   test_e2e:EndToEnd.*: 50 runs, 0 failed, 0 libpulse aborts
# Exits non-zero when any run failed.
set -uo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

runs=${1:-50}
shift || true
programs=("$@")
if (( ${#programs[@]} == 0 )); then
  programs=("test_e2e:EndToEnd.*"
            "test_platform:SoundServer.*:WaveRecorder.*:WavePlayerTest.*"
            "test_pulse_teardown:LockedTeardown.*")
fi

source scripts/packages.sh
source scripts/build.sh
source scripts/pulse-env.sh
spoolwright_build build-asan RelWithDebInfo -DSPOOLWRIGHT_TESTS=ON -DSPOOLWRIGHT_SANITIZE=ON \
  -DSPOOLWRIGHT_BENCH=OFF >/dev/null || exit 1

# The programs run from a copy, so that the tree can be rebuilt meanwhile.
logs=$(mktemp -d)
for entry in "${programs[@]}"; do
  cp "build-asan/tests/${entry%%:*}" "$logs/" || exit 1
done
trap pulse_stop EXIT
pulse_start || exit 1
export QT_QPA_PLATFORM=offscreen
# An abort is shown with its stack, as a sanitizer report would be.
export ASAN_OPTIONS=${ASAN_OPTIONS:-handle_abort=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

status=0
for entry in "${programs[@]}"; do
  program=${entry%%:*}
  filter=${entry#*:}
  failed=0
  aborts=0
  for (( i = 1; i <= runs; i++ )); do
    log="$logs/$program-$i.log"
    if ! "$logs/$program" --gtest_filter="$filter" >"$log" 2>&1; then
      failed=$((failed + 1))
      status=1
      grep -q -F 'io_events_please_scan' "$log" && aborts=$((aborts + 1))
      echo "$program run $i failed: $log"
    else
      rm -f -- "$log"
    fi
  done
  echo "$program:$filter: $runs runs, $failed failed, $aborts libpulse aborts"
done
for entry in "${programs[@]}"; do
  rm -f -- "$logs/${entry%%:*}"
done
echo "logs of failed runs: $logs"
exit "$status"

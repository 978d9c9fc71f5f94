#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The release check of the recorder under a stalling sound server: the test
# WaveRecorder.UnderAStallingServerKeepsAllItDeliveredAndReportsWhatItLost
# in its long form, on PulseAudio and then on PipeWire. The suite runs it
# for 40 seconds with 8 stops; here it records for 30 minutes while the
# server is stopped thirty times, for 20 ms to 2 s each, and the recorder is
# killed at the end.
#
#   scripts/stall-check.sh [SECONDS [STOPS]]     defaults: 1800 30
#
# SPOOLWRIGHT_STALL_SEED replays a run (each run prints its seed);
# SPOOLWRIGHT_STALL_SERVERS=pipewire (or pulseaudio) checks one server. Builds
# build-test/ first. Needs about 1.5 GB of memory and of temporary space.
# Prints each server's result line and exits non-zero when one failed.
set -uo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

seconds=${1:-1800}
stops=${2:-30}

source scripts/packages.sh
source scripts/build.sh
spoolwright_build build-test RelWithDebInfo -DSPOOLWRIGHT_TESTS=ON -DSPOOLWRIGHT_SANITIZE=OFF >/dev/null || exit 1

status=0
for server in ${SPOOLWRIGHT_STALL_SERVERS:-pulseaudio pipewire}; do
  # Each server in a shell of its own, so that its EXIT trap stops it.
  SPOOLWRIGHT_SOUND_SERVER=$server bash -c '
    source scripts/pulse-env.sh
    trap pulse_stop EXIT
    pulse_start || exit 1
    QT_QPA_PLATFORM=offscreen SPOOLWRIGHT_STALL_SECONDS=$1 SPOOLWRIGHT_STALL_STOPS=$2 \
      build-test/tests/test_platform \
      --gtest_filter=WaveRecorder.UnderAStallingServerKeepsAllItDeliveredAndReportsWhatItLost
  ' stall-check "$seconds" "$stops"
  result=$?
  if (( result == 0 )); then
    echo "stall-check: $server: passed (${seconds} s, $stops stops)"
  else
    echo "stall-check: $server: FAILED (${seconds} s, $stops stops)"
    status=1
  fi
done
exit "$status"

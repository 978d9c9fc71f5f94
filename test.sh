#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Spoolwright with its tests and runs them.
#
#   ./test.sh [CTEST ARGS...]           e.g. ./test.sh -R Helpers
#   SPOOLWRIGHT_SANITIZE=1 ./test.sh    the same with AddressSanitizer and
#                                       UndefinedBehaviorSanitizer (build-asan/)
#   SPOOLWRIGHT_SANITIZE=thread ./test.sh -L threads
#                                       the tests of the code with threads of
#                                       its own, under ThreadSanitizer
#                                       (build-tsan/; only their programs)
#   SPOOLWRIGHT_SOUND_SERVER=pipewire ./test.sh -L sound_server
#                                       the tests that need a sound server, on
#                                       PipeWire instead of PulseAudio
#
# Installs the Debian 12 packages it needs when they are missing (apt-get:
# run as root, or as a user who may use sudo), builds into build-test/,
# starts a private sound server with the test devices (PulseAudio, or
# PipeWire when SPOOLWRIGHT_SOUND_SERVER=pipewire; scripts/pulse-env.sh),
# runs ctest there and stops the server again. Exits with ctest's status.
# Can be run from any folder.
#
# The tests can rely on:
#   QT_QPA_PLATFORM=offscreen
#   XDG_RUNTIME_DIR, PULSE_SERVER   the private sound server
#   SPOOLWRIGHT_TEST_PULSE=1        that server is up
#   SPOOLWRIGHT_SOUND_SERVER        pulseaudio or pipewire: which kind it is
#   SPOOLWRIGHT_FEED_LINE=feed_line the sink to play into for source "linein"
#   SPOOLWRIGHT_FEED_CD=feed_cd     the sink to play into for source "cdaudio"
# Its default sink is "speakers"; see scripts/pulse-env.sh.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

source scripts/packages.sh
source scripts/build.sh
source scripts/pulse-env.sh

server_packages=()
if [[ "${SPOOLWRIGHT_SOUND_SERVER:-pulseaudio}" == pipewire ]]; then
  server_packages=("${SPOOLWRIGHT_PIPEWIRE_PACKAGES[@]}")
fi
ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_RUN_PACKAGES[@]}" \
                "${SPOOLWRIGHT_TEST_PACKAGES[@]}" "${server_packages[@]}"

if [[ "${SPOOLWRIGHT_SANITIZE:-0}" == thread ]]; then
  build_dir=build-tsan
  # Only the programs that hold the thread suites (ctest -L threads runs
  # them); the rest of the suite is checked by the other builds.
  SPOOLWRIGHT_BUILD_TARGETS=thread_tests \
    spoolwright_build "$build_dir" RelWithDebInfo -DSPOOLWRIGHT_TESTS=ON -DSPOOLWRIGHT_SANITIZE=OFF \
    -DSPOOLWRIGHT_SANITIZE_THREAD=ON -DSPOOLWRIGHT_BENCH=OFF
elif [[ "${SPOOLWRIGHT_SANITIZE:-0}" == 1 ]]; then
  build_dir=build-asan
  # The benchmarks are built and checked in the plain build; here they would
  # only add build time.
  spoolwright_build "$build_dir" RelWithDebInfo -DSPOOLWRIGHT_TESTS=ON -DSPOOLWRIGHT_SANITIZE=ON \
    -DSPOOLWRIGHT_BENCH=OFF
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
else
  build_dir=build-test
  spoolwright_build "$build_dir" RelWithDebInfo -DSPOOLWRIGHT_TESTS=ON -DSPOOLWRIGHT_SANITIZE=OFF
fi

# The server goes whichever way this script ends.
trap pulse_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
pulse_start

export QT_QPA_PLATFORM=offscreen

cd "$build_dir"
status=0
ctest --output-on-failure -j2 "$@" || status=$?
exit "$status"

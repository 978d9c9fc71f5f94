#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures Spoolwright's speed and memory figures.
#
#   scripts/bench.sh [NAME...]     e.g. scripts/bench.sh bench_trackcut
#
# Builds a Release build with the benchmarks (build-bench/), starts the private
# sound server that the recording and playback figures need, and runs every
# benchmark program (or the ones named). Each prints one "name: value" line
# per figure; speed figures are ratios against a reference run (cp, sox, flac,
# a plain read of the same file) made in the same invocation, so they compare
# like with like on whatever machine runs them; each is the median of the
# ratios of several rounds that take turns. Before the figures come the
# host's own rates (host_rates: cached read and cp in GB/s, one small read of
# a new page in microseconds, the processor and the load). Figures go to
# stdout, progress and notes to stderr.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/build.sh
source scripts/pulse-env.sh

ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_RUN_PACKAGES[@]}" \
                "${SPOOLWRIGHT_TEST_PACKAGES[@]}" "${SPOOLWRIGHT_BENCH_PACKAGES[@]}"
spoolwright_build build-bench Release -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=ON >&2

trap pulse_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
pulse_start >&2
export QT_QPA_PLATFORM=offscreen

if (( $# > 0 )); then
  programs=("$@")
else
  programs=()
  for path in build-bench/bench/bench_*; do
    [[ -x "$path" && -f "$path" ]] && programs+=("$(basename "$path")")
  done
fi

# The host's own rates first: a figure is read against them on any machine.
echo "== host_rates" >&2
build-bench/bench/host_rates || echo "host_rates failed" >&2

status=0
for name in "${programs[@]}"; do
  echo "== $name" >&2
  # A benchmark that hangs must not hold the others back.
  if ! timeout 900 "build-bench/bench/$name"; then
    echo "$name failed" >&2
    status=1
  fi
done
exit "$status"

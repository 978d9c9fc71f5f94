#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets in fuzz/ with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each of them for a while.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]    SECONDS per target, default 30;
#                                            TARGET e.g. analysis (all by default:
#                                            analysis waveheader recordformat
#                                            recordtimes musicbrainz sleevelist
#                                            playlist cover)
#
# Each target starts from its seed corpus in fuzz/corpus/<target>/, which is
# only read; what the fuzzer finds on the way is kept in
# build-fuzz/corpus/<target>/ for the next run on this machine. An input that
# crashes, hangs or breaks a property is saved as
# build-fuzz/findings/<target>/crash-... (or timeout-..., leak-..., oom-...);
# add it to the target's regression tests in tests/, then fix the reader.
# Exits non-zero when any target found something.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/build.sh

seconds=${1:-30}
shift || true
targets=("$@")
(( ${#targets[@]} )) || targets=(analysis waveheader recordformat recordtimes musicbrainz sleevelist playlist cover)
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
  echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]]" >&2
  exit 2
fi

ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_FUZZ_PACKAGES[@]}"

build_dir=build-fuzz
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DSPOOLWRIGHT_WERROR="$(spoolwright_werror)" \
      -DSPOOLWRIGHT_FUZZ=ON -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
cmake --build "$build_dir" --parallel "$SPOOLWRIGHT_JOBS" "${build_targets[@]}"

# The readers' own inputs are a few hundred bytes; 4 KiB leaves room for a
# data chunk far behind the format and for long tables. A single input that
# takes seconds is a hang.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in "${targets[@]}"; do
  work="$build_dir/corpus/$t"
  findings="$build_dir/findings/$t"
  mkdir -p "$work" "$findings"
  options=(-max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$findings/")
  case "$t" in
    analysis|waveheader) options+=(-dict=fuzz/wav.dict) ;;
    musicbrainz) options+=(-dict=fuzz/json.dict) ;;
    cover) options+=(-dict=fuzz/image.dict) ;;
  esac
  echo "=== fuzz_$t for ${seconds} s"
  log="$build_dir/fuzz_$t.log"
  if "$build_dir/fuzz/fuzz_$t" "${options[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    # The last status line: runs, coverage, corpus size.
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -E 'stat::number_of_executed_units' "$log" || true
  else
    failed+=("$t")
    echo "fuzz_$t FOUND A FAULT; the input is in $findings/. The report:" >&2
    grep -v -E '^#[0-9]+|^INFO:' "$log" | tail -n 60 >&2
  fi
done

echo "fuzz: ${#targets[@]} targets run for ${seconds} s each, ${#failed[@]} found a fault${failed:+: ${failed[*]}}"
(( ${#failed[@]} == 0 ))

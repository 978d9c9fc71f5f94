# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# The one way the scripts configure and build Spoolwright. Sourced by run.sh,
# test.sh and the scripts in scripts/.

SPOOLWRIGHT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# One compile job a core, as far as memory allows: a compiler on the Qt
# headers takes up to about 1.5 GiB, and a build that runs out of memory fails
# for no fault of the code. SPOOLWRIGHT_JOBS set by hand wins.
spoolwright_default_jobs() {
  local cores mem_kib by_memory
  cores=$(nproc 2>/dev/null || echo 2)
  mem_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)
  by_memory=$(( mem_kib / (1536 * 1024) ))
  (( by_memory < 1 )) && by_memory=1
  (( cores < by_memory )) && echo "$cores" || echo "$by_memory"
}
SPOOLWRIGHT_JOBS=${SPOOLWRIGHT_JOBS:-$(spoolwright_default_jobs)}

# SPOOLWRIGHT_WERROR=1 makes every compiler warning an error (CI sets it).
# Otherwise warnings are only shown: a newer compiler's new warning must not
# stop a user's build. Given on every configure, so that a build folder once
# configured by CI goes back to plain warnings.
spoolwright_werror() {
  if [[ "${SPOOLWRIGHT_WERROR:-0}" == 1 ]]; then echo ON; else echo OFF; fi
}

# spoolwright_build BUILD_DIR BUILD_TYPE [CMAKE_ARGS...]
# Configures BUILD_DIR (a path relative to the repository, or absolute) and
# builds it. Safe to run again: cmake and make redo only what changed.
# SPOOLWRIGHT_BUILD_TARGETS, when set, names the targets to build (separated
# by blanks) instead of all.
spoolwright_build() {
  local dir=$1 type=$2 targets=() t
  shift 2
  [[ "$dir" == /* ]] || dir="$SPOOLWRIGHT_ROOT/$dir"
  for t in ${SPOOLWRIGHT_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
  cmake -S "$SPOOLWRIGHT_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$type" \
    -DSPOOLWRIGHT_WERROR="$(spoolwright_werror)" "$@" || return 1
  cmake --build "$dir" --parallel "$SPOOLWRIGHT_JOBS" "${targets[@]}" || return 1
}

#!/usr/bin/env bash
# Takes screenshots of the wizard's pages and of the Save Tracks window's
# Clean-up group for the README, into docs/screenshots/.
#
#   scripts/screenshots.sh [FOLDER POINT_SIZE]
#
# With a folder and a point size, the pictures go there instead, taken with
# the application's font at that size (how the pages look with larger type).
#
# Builds the project with its test support (installing missing packages needs
# root or sudo), starts Xvfb on a free display and runs spoolwright_screens,
# which drives the real window through every page with real content: the
# meter fed a tone, a run caught half-way, a drawn recording of three songs
# with three markers, the tracks cut and named.
set -euo pipefail
font_size=()
if [[ $# -ge 2 ]]; then
  mkdir -p "$1"
  out_dir=$(cd "$1" && pwd)
  font_size=("$2")
fi
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/build.sh

ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_RUN_PACKAGES[@]}" \
                "${SPOOLWRIGHT_TEST_PACKAGES[@]}" xvfb
spoolwright_build build-test RelWithDebInfo -DSPOOLWRIGHT_TESTS=ON -DSPOOLWRIGHT_SANITIZE=OFF

out_dir=${out_dir:-$PWD/docs/screenshots}
mkdir -p "$out_dir"

xvfb_pid=""
# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A free display: no lock file and no socket, from :99 up. Xvfb itself is the
# judge: if it cannot take the number after all, try the next one.
start_xvfb() {
  local n i
  for (( n = 99; n < 199; n++ )); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for (( i = 0; i < 100; i++ )); do
      if [[ -S "/tmp/.X11-unix/X$n" ]]; then
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "No free X display between :99 and :198 for Xvfb." >&2
  return 1
}

start_xvfb
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
build-test/tests/spoolwright_screens "$out_dir" "${font_size[@]}"
build-test/tests/spoolwright_export_screens "$out_dir" "${font_size[@]}"

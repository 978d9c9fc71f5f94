#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes screenshots of the wizard's pages and of the Save Tracks window's
# Clean-up group for the README, into docs/screenshots/.
#
#   scripts/screenshots.sh [FOLDER POINT_SIZE [dark]]
#
# With a folder and a point size, the pictures go there instead, taken with
# the application's font at that size (how the pages look with larger type),
# and with "dark" on a dark colour scheme; the Save Tracks window
# (save-tracks.png) is taken with them.
#
# Without them it also makes, for the README, the Tracks page at 9 pt and at
# 12 pt side by side (tracks-9pt-12pt.png) and on a dark scheme
# (tracks-dark.png).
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
  [[ $# -ge 3 ]] && font_size+=("$3")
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
# The Clean-up group, at the font size asked for.
build-test/tests/spoolwright_export_screens "$out_dir" "${font_size[@]:0:1}"
# The Save Tracks window only where the pages are looked at in other fonts
# or schemes; the README shows the wizard.
if [[ ${#font_size[@]} -gt 0 ]]; then
  build-test/tests/spoolwright_save_tracks_screens "$out_dir" "${font_size[@]}"
fi

if [[ ${#font_size[@]} -eq 0 ]]; then
  # The same pages at 12 pt and on a dark scheme, for the two pictures that
  # show the window growing with the font and keeping its colours readable.
  extra=$(mktemp -d "${TMPDIR:-/tmp}/spoolwright-screens.XXXXXX")
  build-test/tests/spoolwright_screens "$extra/12" 12 >/dev/null
  build-test/tests/spoolwright_screens "$extra/dark" 9 dark >/dev/null
  montage "$out_dir/tracks.png" "$extra/12/tracks.png" -tile 2x1 -geometry +12+0 -gravity north \
    -background none "$out_dir/tracks-9pt-12pt.png"
  cp "$extra/dark/tracks.png" "$out_dir/tracks-dark.png"
  rm -rf "$extra"
  echo "tracks-9pt-12pt: $out_dir/tracks-9pt-12pt.png"
  echo "tracks-dark: $out_dir/tracks-dark.png"
fi

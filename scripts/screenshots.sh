#!/usr/bin/env bash
# Takes screenshots of the wizard's pages for the README, into docs/screenshots/.
#
#   scripts/screenshots.sh
#
# Builds the program as run.sh does (installing missing packages needs root or
# sudo), starts Xvfb on a free display and a private sound server, so that the
# pages that list inputs show the test devices, and photographs each page.
#
# The program takes a hidden switch for this, to be used when the program
# supports it:
#   spoolwright --screenshot-page N --screenshot-file PATH
# which shows page N, saves its window to PATH and quits. The script uses it
# when the built program knows the switch; until then it starts the program,
# waits for the first page and photographs the screen with ImageMagick.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/build.sh
source scripts/pulse-env.sh

# The pages, as "page index:file name", in the order the user meets them.
PAGES=(
  "0:welcome"
  "5:cable-hookup"
  "10:volume-setup"
  "1:record-options"
  "2:recording"
  "11:waveform"
  "3:splitting-tracks"
  "4:tracks"
)

ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_RUN_PACKAGES[@]}" \
                xvfb imagemagick pulseaudio pulseaudio-utils
spoolwright_build build Release -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF

program="$PWD/build/program/spoolwright"
out_dir="$PWD/docs/screenshots"
mkdir -p "$out_dir"

xvfb_pid=""
program_pid=""
# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  if [[ -n "$program_pid" ]]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  pulse_stop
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
pulse_start
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

failed=0
if grep -qa -- '--screenshot-page' "$program"; then
  for entry in "${PAGES[@]}"; do
    page=${entry%%:*}
    file="$out_dir/${entry#*:}.png"
    rm -f "$file"
    if timeout 60 "$program" --screenshot-page "$page" --screenshot-file "$file" && [[ -s "$file" ]]; then
      echo "page $page: $file"
    else
      echo "page $page: no screenshot" >&2
      failed=1
    fi
  done
else
  # Until the program has the switch: the first page, as it comes up.
  file="$out_dir/${PAGES[0]#*:}.png"
  "$program" &
  program_pid=$!
  sleep 3
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "The program ended before its window could be photographed." >&2
    program_pid=""
    exit 1
  fi
  # No window manager runs: trim the empty screen around the window.
  import -window root -trim +repage "$file"
  echo "page ${PAGES[0]%%:*}: $file"
fi
exit "$failed"

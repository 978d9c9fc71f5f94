#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh prefix, checks what was installed, and runs
# the installed program from there, with its folder read-only as it is for a
# user of a system-wide install: the program must then keep "register.txt"
# and "mixer.txt" in the user's configuration folder.
#
#   tests/install/installed_program.sh BUILD_DIR SOURCE_DIR
#
# Run by ctest. Needs Xvfb and xdotool (the program is driven through a real
# X display, since the notice and message boxes it shows are separate
# windows). Saving "mixer.txt" is reached only with a sound server
# (SPOOLWRIGHT_TEST_PULSE=1, as test.sh sets up); without one that step is
# left out. As root the folder is made read-only by a read-only bind mount in
# a mount namespace of its own, since root writes through permission bits;
# where that is not allowed the test is skipped (exit 77).
set -euo pipefail

if (( $# != 2 )); then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
build=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
script=$(readlink -f "${BASH_SOURCE[0]}")

if (( EUID == 0 )) && [[ -z "${SPOOLWRIGHT_INSTALL_TEST_NS:-}" ]]; then
  # Mounts made in the new namespace are private to it and go with it.
  if unshare -m true 2>/dev/null; then
    exec unshare -m env SPOOLWRIGHT_INSTALL_TEST_NS=1 bash "$script" "$@"
  fi
  echo "SKIP: running as root without the right to make a mount namespace; cannot make a read-only program folder"
  exit 77
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || fail "'$tool' is missing (packages xvfb and xdotool)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/spoolwright-install.XXXXXX")
prefix="$work/prefix"
lib="$prefix/lib/spoolwright"
xvfb_pid=""
program_pid=""
# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  local status=$?
  if [[ -n "$program_pid" ]]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if (( status != 0 )) && [[ -f "$work/program.log" ]]; then
    echo "--- the program's output ---" >&2
    tail -n 40 "$work/program.log" >&2
  fi
  if (( status != 0 )) && [[ -s "$work/xvfb.log" ]]; then
    echo "--- the X server's output ---" >&2
    tail -n 20 "$work/xvfb.log" >&2
  fi
  if [[ -n "${SPOOLWRIGHT_INSTALL_TEST_NS:-}" ]]; then
    umount "$lib" 2>/dev/null || true
  else
    chmod -R u+w "$prefix" 2>/dev/null || true
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT

# --- What is installed where --------------------------------------------------

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "cmake --install failed"; }

[[ -f "$lib/spoolwright" && -x "$lib/spoolwright" ]] || fail "no program in $lib"
for asset in "$source_dir"/assets/*; do
  cmp -s "$asset" "$lib/$(basename "$asset")" || fail "$(basename "$asset") is not installed beside the program"
done
# The output program ships when the build makes one.
if [[ -e "$build/program/output.exe" ]]; then
  [[ -f "$lib/output.exe" && -x "$lib/output.exe" ]] || fail "output.exe was built but is not installed beside the program"
fi
[[ -L "$prefix/bin/spoolwright" ]] || fail "no launcher link $prefix/bin/spoolwright"
[[ "$(readlink -f "$prefix/bin/spoolwright")" == "$(readlink -f "$lib/spoolwright")" ]] \
  || fail "the launcher does not lead to the installed program"

# The output program under its shell name, for scripts.
[[ -L "$prefix/bin/spoolwright-save" ]] || fail "no link $prefix/bin/spoolwright-save"
[[ "$(readlink -f "$prefix/bin/spoolwright-save")" == "$(readlink -f "$lib/output.exe")" ]] \
  || fail "spoolwright-save does not lead to the installed output.exe"

# Both programs say the project's version, without a display.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n "$version" ]] || fail "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/spoolwright" --version) \
  || fail "spoolwright --version failed"
[[ "$got" == "Spoolwright $version" ]] || fail "spoolwright --version printed '$got', not the version $version"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/spoolwright-save" --version) \
  || fail "spoolwright-save --version failed"
[[ "$got" == "Spoolwright Save Tracks (output.exe) $version" ]] \
  || fail "spoolwright-save --version printed '$got', not the version $version"

# The manual pages, compressed, for both commands, with the version.
for page in spoolwright spoolwright-save; do
  man_page="$prefix/share/man/man1/$page.1.gz"
  gzip -t "$man_page" 2>/dev/null || fail "no compressed manual page $man_page"
  zcat "$man_page" | grep -q "^\.TH .* \"Spoolwright $version\"" || fail "$man_page does not carry the version $version"
done

metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null | head -n 1)
[[ -n "$metainfo" ]] || fail "no AppStream metainfo in $prefix/share/metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo lists no release $version"
if command -v appstreamcli >/dev/null 2>&1; then
  appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli refused $metainfo"; }
else
  echo "note: appstreamcli is missing (package appstream); the metainfo was not validated"
fi

desktop="$prefix/share/applications/spoolwright.desktop"
[[ -f "$desktop" ]] || fail "no menu entry $desktop"
grep -qx "Exec=$prefix/bin/spoolwright" "$desktop" || fail "the menu entry does not start $prefix/bin/spoolwright"
grep -qx "Icon=spoolwright" "$desktop" || fail "the menu entry names no icon 'spoolwright'"
icon="$prefix/share/icons/hicolor/scalable/apps/spoolwright.svg"
grep -q "<svg" "$icon" 2>/dev/null || fail "no icon $icon"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refused the menu entry"
else
  echo "note: desktop-file-validate is missing (package desktop-file-utils); the entry was not validated"
fi

# --- The installed program runs from a read-only folder -----------------------

if [[ -n "${SPOOLWRIGHT_INSTALL_TEST_NS:-}" ]]; then
  mount --bind "$lib" "$lib" && mount -o remount,bind,ro "$lib" \
    || fail "could not make $lib read-only"
else
  chmod -R a-w "$lib"
fi
if touch "$lib/.probe" 2>/dev/null; then
  fail "the program folder is still writable; the test would prove nothing"
fi
before=$(ls -A "$lib")

config="$work/config"
mkdir -p "$config" "$work/home" "$work/tmp"

# shellcheck source=../../scripts/xvfb.sh
source "$source_dir/scripts/xvfb.sh"
xvfb_start "$work" || fail "no X display"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_CONFIG_HOME="$config" TMPDIR="$work/tmp"


# wait_window TITLE: the id of the visible window with that title, within 30 s
# (a sanitizer build starts slowly on a busy machine).
wait_window() {
  local id i
  for (( i = 0; i < 300; i++ )); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for the window '$1'"
    sleep 0.1
  done
  fail "no window '$1' within 30 s; visible: $(visible_windows)"
}

wait_gone() {
  local i
  for (( i = 0; i < 100; i++ )); do
    [[ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ]] && return 0
    sleep 0.1
  done
  fail "the window '$1' is still open; visible: $(visible_windows)"
}

wait_file() {
  local i
  for (( i = 0; i < 300; i++ )); do
    [[ -e "$1" ]] && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for $1"
    sleep 0.1
  done
  fail "$1 was not written within 30 s; visible: $(visible_windows)"
}

# press TITLE KEY: types KEY into the window with that title.
press() {
  local id
  id=$(wait_window "$1")
  xdotool windowfocus --sync "$id" key "$2"
}

start_program() {
  "$prefix/bin/spoolwright" >>"$work/program.log" 2>&1 &
  program_pid=$!
}

stop_program() {
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

# First start: nothing in the user's folder yet, so the notice comes up.
start_program
wait_window "Legal Notice" >/dev/null
[[ ! -e "$config/spoolwright/register.txt" ]] || fail "register.txt exists before the notice was agreed to"
press "Legal Notice" Return                       # I Agree has the focus
wait_file "$config/spoolwright/register.txt"
press "Welcome" Escape                            # no registration now
wait_gone "Welcome"
[[ "$(visible_windows)" == "Spoolwright" ]] || fail "after the notice, expected the wizard alone; visible: $(visible_windows)"
if [[ "${SPOOLWRIGHT_TEST_PULSE:-}" == 1 ]]; then
  # Next from the welcome page, the hook-up page and the level page: the
  # last one saves the chosen source and level.
  for (( k = 0; k < 3; k++ )); do
    press "Spoolwright" Return
    sleep 0.5
  done
  wait_file "$config/spoolwright/mixer.txt"
  [[ "$(visible_windows)" == "Spoolwright" ]] || fail "a message came up on the way to the record options; visible: $(visible_windows)"
else
  echo "note: no test sound server (SPOOLWRIGHT_TEST_PULSE); the step that saves mixer.txt was left out"
fi
stop_program

# Second start: the notice was agreed to, so the welcome page comes up alone
# and stays.
start_program
wait_window "Spoolwright" >/dev/null
sleep 1.5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended by itself on the second start"
[[ "$(visible_windows)" == "Spoolwright" ]] || fail "on the second start, expected the wizard alone; visible: $(visible_windows)"
stop_program

# A script saves a one-track playlist through the shell name, from the
# read-only folder: the link starts the real output.exe, which finds its
# files beside its real path.
if command -v sox >/dev/null 2>&1; then
  mkdir -p "$work/tracks"
  sox -n -r 44100 -c 2 -b 16 "$work/tracks/Track 1.wav" trim 0 1
  printf '"Installed"\r\n"Silence","%s"\r\n' "$work/tracks/Track 1.wav" >"$work/tracks/list.txt"
  "$prefix/bin/spoolwright-save" --to "$work/saved" --format flac "$work/tracks/list.txt" >>"$work/program.log" 2>&1 \
    || fail "spoolwright-save did not save the playlist"
  flac=$(find "$work/saved" -name '*.flac' | head -n 1)
  [[ -n "$flac" && "$(head -c 4 "$flac")" == fLaC ]] || fail "spoolwright-save wrote no FLAC file"
else
  echo "note: sox is missing; spoolwright-save was not run on a playlist"
fi

[[ "$(ls -A "$lib")" == "$before" ]] || fail "the program folder changed"
echo "installed program: layout, versions, menu entry, manual pages, metainfo, and runs from a read-only folder: OK"

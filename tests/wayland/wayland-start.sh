#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Both programs as native Wayland clients: starts a headless Weston of its
# own, then
#   - the wizard on its real services (spoolwright_driver --then cancel) must
#     reach the Welcome page, be shown by the compositor, and end with exit
#     status 0 when Cancel is clicked;
#   - the Save Tracks window (test_exporter_ui's Wayland suite) must be shown
#     and close cleanly.
# Nothing may fall back to another platform: Qt is given "wayland" alone.
#
#   wayland-start.sh DRIVER TEST_EXPORTER_UI
set -euo pipefail
driver=$1
exporter_tests=$2

command -v weston >/dev/null || { echo "weston is not installed (scripts/packages.sh)" >&2; exit 1; }

# The compositor's socket lives in a folder of its own; the programs keep
# the test sound server's XDG_RUNTIME_DIR and find the compositor by the
# socket's full path.
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolwright-wayland.XXXXXX")
chmod 700 "$work"
weston_pid=""
cleanup() {
  if [[ -n "$weston_pid" ]]; then
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

XDG_RUNTIME_DIR=$work weston --backend=headless-backend.so --socket=wayland-0 --idle-time=0 \
  --log="$work/weston.log" >/dev/null 2>&1 &
weston_pid=$!
for (( i = 0; i < 100; i++ )); do
  [[ -S "$work/wayland-0" ]] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$work/weston.log" >&2; echo "weston did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -S "$work/wayland-0" ]] || { echo "weston made no socket" >&2; exit 1; }

# In the sanitized build: what the Wayland client library and Mesa's EGL
# keep at exit is theirs (see the file). Mesa has no frame pointers, so the
# allocations' stacks are unwound the slow way to reach its frames.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan-wayland.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export WAYLAND_DISPLAY=$work/wayland-0
export QT_QPA_PLATFORM=wayland
unset DISPLAY

# The wizard: a program folder that has seen its first start already, so
# that the legal notice does not stand before the Welcome page.
program=$work/program
mkdir -p "$program"
: > "$program/register.txt"
printf '"Test run",1,0\r\n' > "$program/recordtime.dll"
status=0
out=$(timeout 60 "$driver" --program-folder "$program" --answer yes --then cancel 2>"$work/driver.err") || status=$?
echo "$out"
fail=0
if [[ $status -ne 0 ]]; then
  echo "the wizard ended with status $status" >&2
  fail=1
fi
grep -q '^state: screen=0 visible=0 ' <<<"$out" || { echo "the wizard did not reach the Welcome page" >&2; fail=1; }
grep -q '^shown: platform=wayland exposed=1 ' <<<"$out" || { echo "the compositor did not show the wizard" >&2; fail=1; }
if [[ $fail -ne 0 ]]; then
  cat "$work/driver.err" >&2
  exit 1
fi

# The Save Tracks window: its one test must run, not skip.
status=0
out=$(timeout 60 "$exporter_tests" --gtest_filter='Wayland.*' 2>&1) || status=$?
echo "$out"
if [[ $status -ne 0 ]] || ! grep -q '^\[  PASSED  \] 1 test' <<<"$out" || grep -q '^\[  SKIPPED' <<<"$out"; then
  echo "the Save Tracks window failed on Wayland (status $status)" >&2
  exit 1
fi
echo "wayland-start: both programs ran as Wayland clients and ended cleanly"

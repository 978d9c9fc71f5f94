#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the random-input tests (the gtest suite RandomInput) of one test
# program on a private X display, for SECONDS:
#
#   tests/support/random-input.sh SECONDS PROGRAM
#
# Fails on a crash, a hang (the tests abort then), a failed test, or any
# report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer;
# exits 77 when the tests skipped (no sound server). The seed each test used
# is printed; SPOOLWRIGHT_RANDOM_SEED=N replays it. Addresses the program
# would open in the desktop's browser are only noted. Needs Xvfb and xdotool.
set -uo pipefail
here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
seconds=$1
program=$2
# shellcheck source=scripts/xvfb.sh
source "$here/../../scripts/xvfb.sh"

work=$(mktemp -d)
xvfb_pid=""
# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
xvfb_start "$work" || exit 1

mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# On the X display libdbus is loaded, whose own buffer outlives the program
# (see the file).
export LSAN_OPTIONS="suppressions=$here/random-input.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb SPOOLWRIGHT_RANDOM_INPUT_SECONDS=$seconds \
  bash "$here/sanitized-run.sh" "$program" --gtest_filter='RandomInput.*' 2>&1 | tee "$work/out"
status=${PIPESTATUS[0]}
if grep -q -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: ' "$work/out"; then
  echo "random-input: a sanitizer reported a fault (see above)" >&2
  exit 1
fi
if (( status == 0 )) && grep -q -F '[  SKIPPED ]' "$work/out"; then
  exit 77
fi
exit "$status"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program of the ThreadSanitizer build (ctest and test
# discovery call it in front of the program).
#
# Qt and libpulse are not built with ThreadSanitizer, so it cannot see inside
# them: their own lock-free hand-overs (libpulse's free lists of packets and
# memory blocks, shared by every client in the process; Qt Multimedia's list
# of devices, made on its libpulse thread) are invisible, and the memcpy,
# free or close they call look like races with one another. So the accesses
# those libraries make through the sanitizer's interceptors are not checked
# (ignore_noninstrumented_modules), while the locks they take through
# pthread, which order our threads' work, still count. tsan.supp beside
# this script names what is left of their internals, each with its reason.
# Every access our own code makes is checked, and a report fails the test.
#
# ThreadSanitizer needs its fixed layout of the address space. A kernel that
# spreads mappings over more than 28 bits (vm.mmap_rnd_bits, 32 on some newer
# kernels) puts libraries where it expects its shadow memory, and the program
# dies at once with "FATAL: ThreadSanitizer: unexpected memory mapping". Such
# a kernel gets the program without address randomisation (setarch -R), which
# changes nothing else about the run.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export TSAN_OPTIONS="suppressions=$here/tsan.supp ignore_noninstrumented_modules=1 halt_on_error=0 second_deadlock_stack=1 history_size=4 ${TSAN_OPTIONS:-}"
launch=()
bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)
if (( bits > 28 )); then
  launch=(setarch "$(uname -m)" -R)
fi
out=$(mktemp)
trap 'rm -f -- "$out"' EXIT
"${launch[@]}" "$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
if grep -q 'unexpected memory mapping' "$out"; then
  echo "tsan-run: ThreadSanitizer could not lay out its memory (vm.mmap_rnd_bits is $bits); try" \
       "'sudo sysctl vm.mmap_rnd_bits=28'" >&2
fi
# A report makes the program exit 66 only when the process ends normally; a
# test program that ends by exit() after a report must fail all the same.
if (( status == 0 )) && grep -q -E '^WARNING: ThreadSanitizer:|^ThreadSanitizer: reported' "$out"; then
  status=66
fi
exit "$status"

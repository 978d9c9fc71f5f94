#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Each program given carries the locked teardown, and Qt Multimedia's calls
# that end a libpulse client are bound to it rather than to libpulse:
#
#   programs-bound.sh NM PROGRAM...
#
# No code of a program calls the interposer, so a linker that left it out
# (or kept it but did not export it) would build a program that aborts now
# and then at exit, with nothing to show for it in any other test. So each
# program's dynamic symbol table must define libpulse's functions that the
# interposer hands on, and the dynamic linker, made to bind every symbol at
# load and to say so, must bind Qt Multimedia's references to them to the
# program itself. `--version` is enough: the binding is done before main.
set -uo pipefail

if (( $# < 2 )); then
  echo "usage: $0 NM PROGRAM..." >&2
  exit 2
fi
nm=$1
shift
functions=(pa_threaded_mainloop_new pa_threaded_mainloop_free pa_context_new pa_context_new_with_proplist
           pa_context_disconnect pa_context_unref)
# What Qt Multimedia 6.4 calls of them (it makes its context without a
# property list).
called_by_qt=(pa_threaded_mainloop_new pa_threaded_mainloop_free pa_context_new pa_context_disconnect pa_context_unref)

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
status=0
for program in "$@"; do
  name=$(basename "$program")
  before=$status
  if ! exported=$("$nm" -D --defined-only "$program" | awk '{ print $NF }'); then
    echo "FAIL: $nm could not read $program"
    status=1
    continue
  fi
  for f in "${functions[@]}"; do
    if ! grep -q -x -F "$f" <<<"$exported"; then
      echo "FAIL: $name does not export its own $f"
      status=1
    fi
  done

  rm -f -- "$work"/bindings.*
  LD_BIND_NOW=1 LD_DEBUG=bindings LD_DEBUG_OUTPUT="$work/bindings" QT_QPA_PLATFORM=offscreen \
    "$program" --version >/dev/null 2>&1
  for f in "${called_by_qt[@]}"; do
    # "binding file .../libQt6Multimedia.so.6 [0] to .../output.exe [0]: normal symbol `pa_context_unref'"
    if ! grep -h -q -E "libQt6Multimedia\.so[.0-9]* \[[0-9]+\] to [^ ]*/${name//./\\.} \[[0-9]+\]: normal symbol \`$f'" \
         "$work"/bindings.* 2>/dev/null; then
      echo "FAIL: in $name, Qt Multimedia's $f is not bound to the program's own"
      grep -h -F "\`$f'" "$work"/bindings.* 2>/dev/null | grep -F libQt6Multimedia | head -3
      status=1
    fi
  done
  (( status == before )) && echo "$name: Qt Multimedia's ends of a libpulse client are bound to the program's locked teardown"
done
exit "$status"

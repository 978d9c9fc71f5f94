# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# A private X display and what it shows, for the scripts that drive the real
# program's windows with xdotool (the installed-program test,
# scripts/fresh-root.sh). Needs the packages xvfb and xdotool.

# xvfb_start WORK_DIR: starts Xvfb on a display number it picks itself,
# sets xvfb_pid and exports DISPLAY. Returns 1, with the reason on standard
# error, when it does not come up within 10 s.
xvfb_start() {
  local work=$1 i
  # Xvfb writes the number it took to fd 5.
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for (( i = 0; i < 100; i++ )); do
    [[ -s "$work/display" ]] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  if [[ ! -s "$work/display" ]]; then
    echo "Xvfb gave no display number" >&2
    return 1
  fi
  DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  export DISPLAY
  # The number comes as the server takes its display; a program started
  # before it accepts connections, or after it has died, aborts with "could
  # not connect to display". Wait until a client gets through.
  for (( i = 0; i < 100; i++ )); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb ended on $DISPLAY: $(cat "$work/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY takes no connections: $(cat "$work/xvfb.log")" >&2
  return 1
}

# visible_windows: the titles of the visible windows, sorted, joined by "|".
visible_windows() {
  xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sort | paste -sd '|' || true
}

#!/usr/bin/env bash
# Proves the README's commands where nothing was installed by hand: makes a
# bare Debian 12 root (mmdebstrap, the minbase variant: the Essential packages
# and apt, with this machine's apt sources), copies this checkout into it and
# runs ./run.sh there as root, as a new user would.
#
#   scripts/fresh-root.sh [--with-tests]
#
# ./run.sh must install what it needs, build the program and start it. The
# wizard's window is shown on an Xvfb display of this machine, where its
# first page is checked from outside (xdotool) so that nothing is added to
# the root: the legal notice is agreed to, the welcome box closed, the wizard
# seen alone and then closed with Escape, and it must end by itself with
# status 0. Then output.exe saves a one-track playlist as FLAC. With
# --with-tests, ./test.sh runs in the root as well.
#
# Needs root (mmdebstrap, chroot and mounts). Everything happens in a mount
# and PID namespace of its own, so that the root's mounts and every process
# started in it go when the script ends, however it ends; the root is then
# deleted. Prints how long each step took.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/xvfb.sh

with_tests=0
case "${1:-}" in
  "") ;;
  --with-tests) with_tests=1 ;;
  *) echo "usage: scripts/fresh-root.sh [--with-tests]" >&2; exit 2 ;;
esac
if (( EUID != 0 )); then
  echo "fresh-root: needs root (mmdebstrap, chroot, mounts)" >&2
  exit 2
fi

ensure_packages mmdebstrap xvfb xdotool

fail() {
  echo "fresh-root: FAIL: $*" >&2
  exit 1
}

# /var/tmp, not /tmp: the root with its build is a few GB, and /tmp may be
# a small tmpfs.
work=$(mktemp -d /var/tmp/spoolwright-fresh-root.XXXXXX)
root="$work/root"
inside_pid=""
xvfb_pid=""
# shellcheck disable=SC2317  # called from the EXIT trap
cleanup() {
  local status=$?
  # unshare passes on no signal but KILL: its --kill-child then kills the
  # namespace's first process, which ends every process in the namespace
  # and, with the last of them, all that was mounted in it.
  if [[ -n "$inside_pid" ]]; then
    kill -KILL "$inside_pid" 2>/dev/null || true
    wait "$inside_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  # Never delete through a mount that is still there.
  if grep -qF " $root/" /proc/self/mountinfo; then
    echo "fresh-root: mounts under $root are still there; it is left in place" >&2
  else
    rm -rf --one-file-system -- "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- The root -------------------------------------------------------------------

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -s "$f" ]] && sources+=("$f")
done
(( ${#sources[@]} )) || fail "this machine has no apt sources to give the root"

start=$SECONDS
mmdebstrap --variant=minbase --quiet bookworm "$root" "${sources[@]}" \
  || fail "mmdebstrap could not make the root"
echo "fresh-root: bare Debian 12 root made in $(( SECONDS - start )) s"

# The checkout as it is, tracked and new files, without build folders.
mkdir -p "$root/root/spoolwright"
git ls-files -z --cached --others --exclude-standard \
  | while IFS= read -r -d '' f; do [[ -e "$f" ]] && printf '%s\0' "$f"; done \
  | tar --null -T - -cf - | tar -C "$root/root/spoolwright" -xf -

# --- A display for the wizard ---------------------------------------------------

xvfb_start "$work" || fail "no X display"

# --- Inside the root ------------------------------------------------------------

# The steps run in the root, one after the other, in a plain environment:
# none of this machine's variables (a compiler launcher, a sound server)
# leaks in.
cat >"$root/root/steps.sh" <<'STEPS'
set -euo pipefail
cd /root/spoolwright
step=$1
case "$step" in
  run)
    # As the README says, and nothing else. The program ends by itself when
    # it is closed; it must end well.
    ./run.sh
    ;;
  output)
    # A one-second silent track and its playlist, saved as FLAC.
    dir=/tmp/fresh-root-output
    rm -rf "$dir" && mkdir -p "$dir/out"
    le32() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))\\x$(printf %02x $(( ($1 >> 16) & 255 )))\\x$(printf %02x $(( ($1 >> 24) & 255 )))"; }
    le16() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))"; }
    bytes=176400   # 44100 frames of 16-bit stereo
    {
      printf RIFF; le32 $(( 36 + bytes )); printf WAVEfmt' '; le32 16
      le16 1; le16 2; le32 44100; le32 176400; le16 4; le16 16
      printf data; le32 "$bytes"
      head -c "$bytes" /dev/zero
    } >"$dir/Track 1.wav"
    printf '"Fresh root"\r\n"Silence","%s"\r\n' "$dir/Track 1.wav" >"$dir/list.txt"
    build/program/output.exe --to "$dir/out" --format flac "$dir/list.txt"
    flac=$(find "$dir/out" -name '*.flac' | head -n 1)
    [[ -n "$flac" ]] || { echo "output.exe saved no FLAC file" >&2; exit 1; }
    [[ "$(head -c 4 "$flac")" == fLaC ]] || { echo "$flac is not a FLAC file" >&2; exit 1; }
    echo "output.exe saved $flac"
    ;;
  test)
    ./test.sh
    ;;
esac
STEPS

# inside STEP: runs STEP of steps.sh in the root, within the namespace.
inside() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb DISPLAY="$DISPLAY" bash /root/steps.sh "$@"
}
export -f inside
export root

steps=(run output)
(( with_tests )) && steps+=(test)
# The namespace: private mounts of /proc, /dev/pts, /dev/shm and the X
# socket folder in the root, and its own PIDs, so that killing its first
# process ends all. Each step's status is written to a file for the outside.
unshare --mount --propagation private --pid --fork --kill-child bash -euo pipefail -c '
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  for step in "$@"; do
    status=0
    inside "$step" || status=$?
    echo "$status" >"$root/status.$step"
    (( status == 0 )) || exit "$status"
  done
' inside "${steps[@]}" &
inside_pid=$!

# --- Driving the wizard from outside --------------------------------------------

window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true; }

# wait_window TITLE SECONDS: the id of the visible window with that title.
wait_window() {
  local id end=$(( SECONDS + $2 ))
  while (( SECONDS < end )); do
    id=$(window_id "$1")
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    [[ -e "$root/status.run" ]] && fail "./run.sh ended (status $(cat "$root/status.run")) before the window '$1' came up"
    sleep 1
  done
  fail "no window '$1' within $2 s; visible: $(visible_windows)"
}

press() {
  xdotool windowfocus --sync "$(wait_window "$1" 30)" key "$2"
}

start=$SECONDS
# Installing and building on two shared cores takes a while.
wait_window "Legal Notice" 3600 >/dev/null
echo "fresh-root: ./run.sh installed, built and started the wizard in $(( SECONDS - start )) s"
press "Legal Notice" Return                # I Agree has the focus
press "Welcome" Escape                     # no registration now
for (( i = 0; i < 30; i++ )); do
  [[ "$(visible_windows)" == "Spoolwright" ]] && break
  sleep 1
done
[[ "$(visible_windows)" == "Spoolwright" ]] || fail "after the notice, expected the wizard alone; visible: $(visible_windows)"
[[ -e "$root/root/spoolwright/build/program/register.txt" ]] \
  || fail "agreeing to the notice wrote no register.txt beside the program"
echo "fresh-root: the wizard showed the legal notice, then its first page"
press "Spoolwright" Escape                 # Cancel: nothing recorded, so it ends at once

for (( i = 0; i < 60; i++ )); do
  [[ -e "$root/status.run" ]] && break
  sleep 1
done
[[ -e "$root/status.run" ]] || fail "the wizard did not end within 60 s of Cancel; visible: $(visible_windows)"
[[ "$(cat "$root/status.run")" == 0 ]] || fail "./run.sh ended with status $(cat "$root/status.run")"
echo "fresh-root: the wizard ended by itself with status 0"

status=0
start=$SECONDS
wait "$inside_pid" || status=$?
inside_pid=""
echo "fresh-root: the steps after the wizard took $(( SECONDS - start )) s"
[[ "$(cat "$root/status.output" 2>/dev/null)" == 0 ]] || fail "output.exe did not save the playlist"
if (( with_tests )); then
  [[ "$(cat "$root/status.test" 2>/dev/null)" == 0 ]] || fail "./test.sh failed in the root"
  echo "fresh-root: ./test.sh passed in the root"
fi
(( status == 0 )) || fail "a step in the root failed (status $status)"
echo "fresh-root: passed in $SECONDS s"

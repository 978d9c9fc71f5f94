#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Proves the README's commands where nothing was installed by hand, in two
# bare Debian 12 roots (mmdebstrap, the minbase variant: the required
# packages and apt, with this machine's apt sources), made from one
# tarball.
#
#   scripts/fresh-root.sh [--with-tests | --deb FILE]
#
# The first root gets a copy of this checkout, and ./run.sh runs there as
# root, as a new user would: it must install what it needs, build the
# program and start it. The wizard's window is shown on an Xvfb display of
# this machine, where its first page is checked from outside (xdotool) so
# that nothing is added to the root: the legal notice is agreed to, the
# welcome box closed, the wizard seen alone and then closed with Escape,
# and it must end by itself with status 0. Then output.exe saves a
# one-track playlist as FLAC, and scripts/package.sh builds the Debian
# package there (with lintian and the validators). With --with-tests,
# ./test.sh runs in the first root as well. With --deb FILE there is no
# first root: the second gets FILE, a package made before (a round trip of
# a change to the package, some minutes shorter).
#
# The second root gets only that package: `apt-get install ./spoolwright_*.deb`
# must bring all it needs (without recommended packages, so that the
# package's own dependencies are what is proven), an ordinary user starts
# /usr/bin/spoolwright and its first page is checked as above (its
# register.txt now in the user's ~/.config, as /usr/lib cannot be written),
# the user saves a one-track playlist with spoolwright-save, and after
# `apt-get purge spoolwright` nothing of the package may be left under /usr.
# The two roots share one folder of downloaded .deb files, so the second
# root takes from it what the first already fetched; it is a cache of
# downloads, nothing is installed from it that apt did not choose.
#
# Needs root (mmdebstrap, chroot and mounts). Everything in a root happens
# in a mount and PID namespace of its own, so that the root's mounts and
# every process started in it go when its steps end, however they end; the
# roots are then deleted. Prints how long each step took.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/xvfb.sh

with_tests=0
given_deb=""
usage="usage: scripts/fresh-root.sh [--with-tests | --deb FILE]"
while (( $# )); do
  case "$1" in
    --with-tests) with_tests=1 ;;
    --deb)
      (( $# >= 2 )) || { echo "$usage" >&2; exit 2; }
      given_deb=$(readlink -f "$2")
      [[ -f "$given_deb" ]] || { echo "fresh-root: no package $2" >&2; exit 2; }
      shift
      ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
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
package_root="$work/package-root"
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
  if grep -qF " $work/" /proc/self/mountinfo; then
    echo "fresh-root: mounts under $work are still there; it is left in place" >&2
  else
    rm -rf --one-file-system -- "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- The roots ------------------------------------------------------------------

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -s "$f" ]] && sources+=("$f")
done
(( ${#sources[@]} )) || fail "this machine has no apt sources to give the root"

# One mmdebstrap for both roots: the second is unpacked from the same
# tarball when it is needed, in seconds.
start=$SECONDS
mmdebstrap --variant=minbase --quiet bookworm "$work/base.tar" "${sources[@]}" \
  || fail "mmdebstrap could not make the root"
# new_root DIR: a bare root in DIR, from the tarball.
new_root() {
  mkdir -p "$1"
  tar -C "$1" --numeric-owner --xattrs --xattrs-include='*' -xf "$work/base.tar"
}
echo "fresh-root: bare Debian 12 root made in $(( SECONDS - start )) s"
mkdir -p "$work/apt-archives/partial"

# --- A display for the wizard ---------------------------------------------------

xvfb_start "$work" || fail "no X display"

# --- Inside the roots -----------------------------------------------------------

# The steps run in a root, one after the other, in a plain environment:
# none of this machine's variables (a compiler launcher, a sound server)
# leaks in. The user's steps run as "tester" (uid 1000), made by the
# install step.
cat >"$work/steps.sh" <<'STEPS'
set -euo pipefail
step=$1
user_path=/usr/local/bin:/usr/bin:/bin
# as_user COMMAND...: COMMAND as the ordinary user, in its own home.
as_user() {
  setpriv --reuid=1000 --regid=1000 --init-groups \
    env -i HOME=/home/tester USER=tester LOGNAME=tester PATH="$user_path" LANG=C.UTF-8 TERM=dumb \
    DISPLAY="$DISPLAY" "$@"
}
# silent_track DIR: a one-second silent track and its playlist in DIR.
silent_track() {
  local dir=$1
  le32() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))\\x$(printf %02x $(( ($1 >> 16) & 255 )))\\x$(printf %02x $(( ($1 >> 24) & 255 )))"; }
  le16() { printf "\\x$(printf %02x $(( $1 & 255 )))\\x$(printf %02x $(( ($1 >> 8) & 255 )))"; }
  local bytes=176400   # 44100 frames of 16-bit stereo
  {
    printf RIFF; le32 $(( 36 + bytes )); printf WAVEfmt' '; le32 16
    le16 1; le16 2; le32 44100; le32 176400; le16 4; le16 16
    printf data; le32 "$bytes"
    head -c "$bytes" /dev/zero
  } >"$dir/Track 1.wav"
  printf '"Fresh root"\r\n"Silence","%s"\r\n' "$dir/Track 1.wav" >"$dir/list.txt"
}
# one_flac DIR: the path of the one FLAC file saved in DIR.
one_flac() {
  local flac
  flac=$(find "$1" -name '*.flac' | head -n 1)
  [[ -n "$flac" ]] || { echo "no FLAC file was saved in $1" >&2; return 1; }
  [[ "$(head -c 4 "$flac")" == fLaC ]] || { echo "$flac is not a FLAC file" >&2; return 1; }
  echo "$flac"
}
case "$step" in
  run)
    # As the README says, and nothing else. The program ends by itself when
    # it is closed; it must end well.
    cd /root/spoolwright
    ./run.sh
    ;;
  output)
    cd /root/spoolwright
    dir=/tmp/fresh-root-output
    rm -rf "$dir" && mkdir -p "$dir/out"
    silent_track "$dir"
    build/program/output.exe --to "$dir/out" --format flac "$dir/list.txt"
    echo "output.exe saved $(one_flac "$dir/out")"
    ;;
  package)
    cd /root/spoolwright
    scripts/package.sh
    ;;
  test)
    cd /root/spoolwright
    ./test.sh
    ;;
  install)
    # As the README says; --no-install-recommends, so that what the
    # package depends on is shown to be enough.
    cd /root
    apt-get update -qq
    # dpkg's lines for some 250 packages say nothing when all goes well.
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ./spoolwright_*_amd64.deb \
         >/root/install.log 2>&1; then
      tail -n 40 /root/install.log >&2
      exit 1
    fi
    echo "apt-get installed $(grep -c '^Setting up ' /root/install.log) packages, spoolwright among them"
    dpkg -L spoolwright >/root/spoolwright.files
    useradd --create-home --uid 1000 --user-group --shell /bin/bash tester
    ;;
  wizard)
    as_user /usr/bin/spoolwright
    ;;
  save)
    dir=/home/tester/fresh-root
    as_user mkdir -p "$dir/out"
    as_user bash -c "$(declare -f silent_track); silent_track $dir"
    as_user spoolwright-save --version
    as_user spoolwright-save --to "$dir/out" --format flac "$dir/list.txt"
    echo "spoolwright-save saved $(one_flac "$dir/out")"
    ;;
  purge)
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq spoolwright >/root/purge.log 2>&1 \
      || { cat /root/purge.log >&2; exit 1; }
    left=()
    while IFS= read -r path; do
      # The folders it shared with other packages (/usr/bin, ...) stay.
      [[ -e "$path" || -L "$path" ]] || continue
      [[ -d "$path" && ! -L "$path" ]] && dpkg -S "$path" >/dev/null 2>&1 && continue
      left+=("$path")
    done </root/spoolwright.files
    mapfile -t -O "${#left[@]}" left < <(find /usr -iname '*spoolwright*' -o -name 'output.exe')
    if (( ${#left[@]} )); then
      printf 'left after the purge: %s\n' "${left[@]}" >&2
      exit 1
    fi
    echo "nothing of the package is left under /usr"
    ;;
esac
STEPS

# run_steps ROOT STEP...: runs the steps in ROOT, in the background, in a
# namespace with private mounts of /proc, /sys, /dev/pts, /dev/shm, the X
# socket folder and the shared folder of downloaded packages, and its own
# PIDs, so that killing its first process ends all. Each step's status is
# written to ROOT/status.STEP for the outside; the first that fails ends
# the rest.
run_steps() {
  export root=$1
  shift
  cp "$work/steps.sh" "$root/root/steps.sh"
  unshare --mount --propagation private --pid --fork --kill-child bash -euo pipefail -c '
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mkdir -p "$root/tmp/.X11-unix"
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    for step in "$@"; do
      status=0
      step_start=$SECONDS
      chroot "$root" /usr/bin/env -i HOME=/root \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb DISPLAY="$DISPLAY" bash /root/steps.sh "$step" || status=$?
      echo "fresh-root: step $step ended with status $status in $(( SECONDS - step_start )) s"
      echo "$status" >"$root/status.$step"
      (( status == 0 )) || exit "$status"
    done
  ' run_steps "$@" &
  inside_pid=$!
}
export archives="$work/apt-archives"

# wait_steps: waits for the steps started last; their status.
wait_steps() {
  local status=0
  wait "$inside_pid" || status=$?
  inside_pid=""
  return "$status"
}

# --- Driving the wizard from outside --------------------------------------------

# The status file of the step that runs the wizard: the waits give up once
# it is there.
watched=""

window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true; }

# wait_window TITLE SECONDS: the id of the visible window with that title.
wait_window() {
  local id end=$(( SECONDS + $2 ))
  while (( SECONDS < end )); do
    id=$(window_id "$1")
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    [[ -e "$watched" ]] && fail "the wizard's step ended (status $(cat "$watched")) before the window '$1' came up"
    sleep 1
  done
  fail "no window '$1' within $2 s; visible: $(visible_windows)"
}

press() {
  xdotool windowfocus --sync "$(wait_window "$1" 30)" key "$2"
}

# check_first_page STATUS_FILE REGISTER_FILE SECONDS: the legal notice is
# agreed to (which must write REGISTER_FILE), the welcome box closed, the
# wizard seen alone and closed with Escape; its step must then end with 0.
check_first_page() {
  watched=$1
  local register=$2 i
  local start=$SECONDS
  wait_window "Legal Notice" "$3" >/dev/null
  echo "fresh-root: the wizard came up in $(( SECONDS - start )) s"
  press "Legal Notice" Return                # I Agree has the focus
  press "Welcome" Escape                     # no registration now
  for (( i = 0; i < 30; i++ )); do
    [[ "$(visible_windows)" == "Spoolwright" ]] && break
    sleep 1
  done
  [[ "$(visible_windows)" == "Spoolwright" ]] || fail "after the notice, expected the wizard alone; visible: $(visible_windows)"
  [[ -e "$register" ]] || fail "agreeing to the notice wrote no ${register#"$work"}"
  echo "fresh-root: the wizard showed the legal notice, then its first page"
  press "Spoolwright" Escape                 # Cancel: nothing recorded, so it ends at once
  for (( i = 0; i < 60; i++ )); do
    [[ -e "$watched" ]] && break
    sleep 1
  done
  [[ -e "$watched" ]] || fail "the wizard did not end within 60 s of Cancel; visible: $(visible_windows)"
  [[ "$(cat "$watched")" == 0 ]] || fail "the wizard's step ended with status $(cat "$watched")"
  echo "fresh-root: the wizard ended by itself with status 0"
}

# --- The first root: the checkout, ./run.sh, the package ------------------------

# first_root: makes the first root, runs its steps and drives the wizard;
# sets deb to the package it built, copied out of the root, which it then
# deletes.
first_root() {
  new_root "$root" || fail "could not unpack the bare root"
  # The checkout as it is, tracked and new files, without build folders.
  mkdir -p "$root/root/spoolwright"
  git ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do [[ -e "$f" ]] && printf '%s\0' "$f"; done \
    | tar --null -T - -cf - | tar -C "$root/root/spoolwright" -xf -

  steps=(run output package)
  (( with_tests )) && steps+=(test)
  run_steps "$root" "${steps[@]}"
  # Installing and building on two shared cores takes a while.
  check_first_page "$root/status.run" "$root/root/spoolwright/build/program/register.txt" 3600

  status=0
  start=$SECONDS
  wait_steps || status=$?
  echo "fresh-root: the steps after the wizard took $(( SECONDS - start )) s"
  [[ "$(cat "$root/status.output" 2>/dev/null)" == 0 ]] || fail "output.exe did not save the playlist"
  [[ "$(cat "$root/status.package" 2>/dev/null)" == 0 ]] || fail "scripts/package.sh failed in the root"
  if (( with_tests )); then
    [[ "$(cat "$root/status.test" 2>/dev/null)" == 0 ]] || fail "./test.sh failed in the root"
    echo "fresh-root: ./test.sh passed in the root"
  fi
  (( status == 0 )) || fail "a step in the root failed (status $status)"

  debs=("$root"/root/spoolwright/spoolwright_*_amd64.deb)
  [[ -f "${debs[0]}" ]] || fail "scripts/package.sh made no spoolwright_*_amd64.deb"
  deb="$work/$(basename "${debs[0]}")"
  cp -- "${debs[0]}" "$deb"
  # The first root is done with; its build is not needed any more.
  rm -rf --one-file-system -- "$root"
}

if [[ -n "$given_deb" ]]; then
  deb="$work/$(basename "$given_deb")"
  cp -- "$given_deb" "$deb"
else
  first_root
fi
deb_name=$(basename "$deb")

# --- The second root: the package alone -----------------------------------------

start=$SECONDS
new_root "$package_root" || fail "could not unpack the second bare root"
cp -- "$deb" "$package_root/root/"
echo "fresh-root: second bare root made in $(( SECONDS - start )) s, with $deb_name"

run_steps "$package_root" install wizard save purge
check_first_page "$package_root/status.wizard" "$package_root/home/tester/.config/spoolwright/register.txt" 900
[[ ! -e "$package_root/usr/lib/spoolwright/register.txt" ]] || fail "the wizard wrote register.txt into /usr/lib/spoolwright"
status=0
wait_steps || status=$?
[[ "$(cat "$package_root/status.install" 2>/dev/null)" == 0 ]] || fail "apt-get install ./$deb_name failed"
[[ "$(cat "$package_root/status.save" 2>/dev/null)" == 0 ]] || fail "spoolwright-save did not save the playlist"
[[ "$(cat "$package_root/status.purge" 2>/dev/null)" == 0 ]] || fail "apt-get purge spoolwright left files under /usr"
(( status == 0 )) || fail "a step in the second root failed (status $status)"
echo "fresh-root: $deb_name installed, ran as an ordinary user and was purged without a trace"
echo "fresh-root: passed in $SECONDS s"

# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# shellcheck disable=SC2034  # the lists are read by the scripts that source this file
# The Debian 12 packages Spoolwright needs, in one place, and the function that
# installs the missing ones. Sourced by run.sh, test.sh and the scripts in
# scripts/. Installing needs root: the scripts use sudo when they are not run
# as root and sudo exists.

# To build the program.
SPOOLWRIGHT_BUILD_PACKAGES=(
  cmake g++ make pkg-config   # g++ brings the sanitizer runtimes (libasan8, libubsan1, libtsan2)
  qt6-base-dev qt6-multimedia-dev
  libpulse-dev
  libsndfile1-dev          # the output program reads and writes sound files with libsndfile
  libtag1-dev              # the output program's tags and cover pictures
  libebur128-dev           # the output program's loudness (ReplayGain)
  libflac-dev              # the output program reads its FLAC files back with libFLAC
  libgl1-mesa-dev          # Qt's cmake files look for OpenGL
)

# To run it. QAudioSource, QAudioSink and QMediaDevices talk to PulseAudio
# through libpulse inside libQt6Multimedia itself and need no GStreamer
# plugin. QMediaPlayer does: with Qt 6.4's default GStreamer backend it fails
# ("Failed to create a gst element") without plugins-good and the pulse sink.
#
# SPOOLWRIGHT_LOADED_PACKAGES are those the programs load at run time
# without linking them, which no binary names: the Debian package
# (scripts/package.sh) depends on them by this list, and on the linked
# libraries by what dpkg-shlibdeps finds in the binaries.
SPOOLWRIGHT_LOADED_PACKAGES=(
  qt6-qpa-plugins
  qt6-wayland              # a window on a Wayland desktop without XWayland
  fonts-dejavu-core        # a bare system has no font, and Qt draws no text
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
)
SPOOLWRIGHT_RUN_PACKAGES=(
  libqt6multimedia6 libpulse0
  libtag1v5 libebur128-1   # the output program's tags and loudness
  "${SPOOLWRIGHT_LOADED_PACKAGES[@]}"
)

# To make the Debian package and check it (scripts/package.sh): CPack's DEB
# generator calls dpkg-shlibdeps (dpkg-dev) and file; lintian, appstreamcli
# and desktop-file-validate check the package, its metainfo and its menu
# entry.
SPOOLWRIGHT_PACKAGE_PACKAGES=(dpkg-dev file lintian appstream desktop-file-utils)

# To test, benchmark and take screenshots.
SPOOLWRIGHT_TEST_PACKAGES=(
  googletest libgtest-dev
  pulseaudio pulseaudio-utils   # the private sound server, pacat and parec
  sox flac                      # making and checking sound fixtures
  xvfb imagemagick              # a real window without a screen, screenshots
  xdotool desktop-file-utils    # driving the installed program, checking its menu entry
  appstream                     # checking the installed program's metainfo
  clang libclang-rt-14-dev      # sanitizer runtimes for clang builds
  mmdebstrap                    # a bare Debian 12 for scripts/fresh-root.sh
  weston                        # a headless Wayland compositor for tests/wayland
)

# For scripts/bench.sh besides the test list: the clean-up's figures render
# General MIDI songs with sampled instruments and compare with FFmpeg's
# declicker.
SPOOLWRIGHT_BENCH_PACKAGES=(fluidsynth fluid-soundfont-gm ffmpeg)

# To run the sound-server tests on PipeWire (SPOOLWRIGHT_SOUND_SERVER=pipewire
# ./test.sh). Installed only when asked for: on a desktop that runs
# PulseAudio, pipewire-pulse enables a user socket that competes with
# PulseAudio's at the next login.
SPOOLWRIGHT_PIPEWIRE_PACKAGES=(
  pipewire pipewire-pulse wireplumber
  dbus-daemon                   # dbus-run-session: WirePlumber needs a session bus
)

# To build and run the fuzz targets (scripts/fuzz.sh): clang with libFuzzer
# and the sanitizer runtimes.
SPOOLWRIGHT_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# To check the sources' layout and run clang-tidy (scripts/lint.sh).
SPOOLWRIGHT_LINT_PACKAGES=(clang-format clang-tidy)

# ensure_packages PACKAGE... installs those of the packages that are not
# installed yet: one `apt-get update`, then one `apt-get install`. Does
# nothing, and needs no root, when all are there.
ensure_packages() {
  local missing=() pkg status
  for pkg in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == installed ]] || missing+=("$pkg")
  done
  (( ${#missing[@]} == 0 )) && return 0

  local sudo=()
  if (( EUID != 0 )); then
    if command -v sudo >/dev/null 2>&1; then
      sudo=(sudo)
    else
      echo "These packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root: run this script as root, or install sudo." >&2
      return 1
    fi
  fi
  echo "Installing missing packages: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update || return 1
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}" || return 1
}

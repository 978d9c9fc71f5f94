#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Spoolwright and starts the wizard.
#
#   ./run.sh [PROGRAM ARGS...]
#
# Installs the Debian 12 packages it needs when they are missing (apt-get:
# run as root, or as a user who may use sudo), builds a Release build in
# build/ and starts build/program/spoolwright. Can be run from any folder and
# again at any time: it installs and rebuilds only what is missing or changed.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

source scripts/packages.sh
source scripts/build.sh

ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_RUN_PACKAGES[@]}"
spoolwright_build build Release -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF

# Without a display Qt would abort with a long message about platform
# plugins; say it plainly instead. QT_QPA_PLATFORM set by hand (offscreen,
# vnc) is taken as the user's choice.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): built build/program/spoolwright but cannot start it." >&2
  exit 1
fi

exec build/program/spoolwright "$@"

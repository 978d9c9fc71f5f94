#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian 12 package of this checkout and checks it.
#
#   scripts/package.sh [OUT_DIR]
#
# Makes a Release build in build-package/ and packs it with CPack's DEB
# generator into OUT_DIR (the checkout's top folder by default) as
# spoolwright_<version>_amd64.deb, the version being project()'s in
# CMakeLists.txt. The package is what `cmake --install` puts under /usr,
# plus its copyright and changelog; its dependencies are those
# dpkg-shlibdeps finds in the binaries and the packages of what the programs
# load at run time (SPOOLWRIGHT_LOADED_PACKAGES in scripts/packages.sh).
#
# Then checks it: lintian must report no error (its warnings are printed;
# docs/packaging.md says why each that stays is there), and the menu entry
# and the AppStream metainfo in the package must pass desktop-file-validate
# and appstreamcli validate --no-net. Installs the Debian 12 packages it
# needs when they are missing. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/build.sh

out=${1:-.}
mkdir -p "$out"
out=$(readlink -f "$out")

ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_PACKAGE_PACKAGES[@]}"

loaded=$(printf '%s, ' "${SPOOLWRIGHT_LOADED_PACKAGES[@]}")
loaded=${loaded%, }
# The changelog's date is the last commit's: the same commit packs into the
# same control data.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

# Debian's hardening flags, all of them (stack protector, fortified
# functions, read-only relocations bound at start): a program that reads
# files and answers from the network should have them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

build="build-package"
spoolwright_build "$build" Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF -DSPOOLWRIGHT_FUZZ=OFF \
  -DSPOOLWRIGHT_SANITIZE=OFF -DSPOOLWRIGHT_DEBIAN_PACKAGE=ON -DSPOOLWRIGHT_DEBIAN_LOADED="$loaded"

# The files a root-owned package holds are made 0644/0755 whatever the
# builder's umask.
rm -f "$build"/spoolwright_*.deb
(cd "$build" && umask 022 && cpack -G DEB) || { echo "package: cpack failed" >&2; exit 1; }
debs=("$build"/spoolwright_*_amd64.deb)
[[ -f "${debs[0]}" ]] || { echo "package: cpack made no spoolwright_*_amd64.deb" >&2; exit 1; }
deb=$out/$(basename "${debs[0]}")
[[ "$deb" -ef "${debs[0]}" ]] || cp -- "${debs[0]}" "$deb"

# --- Checks -------------------------------------------------------------------

failed=()
echo "=== lintian"
# lintian exits non-zero on an error; the warnings and notes it prints are
# kept in view (lintian --info TAG explains one).
if lintian --display-level ">=info" "$deb"; then
  echo "lintian: no error"
else
  failed+=(lintian)
fi

unpacked=$(mktemp -d)
trap 'rm -rf -- "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
echo "=== desktop-file-validate"
desktop-file-validate "$unpacked/usr/share/applications/spoolwright.desktop" && echo "the menu entry is valid" \
  || failed+=(desktop-file-validate)
echo "=== appstreamcli validate"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml || failed+=(appstreamcli)

echo "=== the package"
dpkg-deb --field "$deb" Package Version Architecture Depends Installed-Size
if (( ${#failed[@]} )); then
  echo "package: ${failed[*]} failed for $deb" >&2
  exit 1
fi
echo "$deb"

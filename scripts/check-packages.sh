#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that the package lists in scripts/packages.sh bring every package the
# builds take files from, so that run.sh, test.sh and fuzz.sh work on a bare
# Debian 12 and not only on a machine where the missing package happens to be
# installed already.
#
#   scripts/check-packages.sh
#
# Configures each build the scripts make (without building it) and collects
# the files CMake took from the system for it:
#   - the CMake files packages ship and CMake loaded (the *Config.cmake files
#     of find_package, their helpers and the find modules they bring);
#   - the .pc file of every pkg-config module this project's CMake files ask
#     for, and of the modules those require;
#   - the libraries on the link lines, and the tools (compiler, make, cmake,
#     pkg-config, moc).
# What a package's CMake files only try (include(... OPTIONAL), pkg-config
# modules Qt looks for, a second archiver) is left out: the build works
# without it, and a machine that has it would fail the check for nothing.
# Each file is mapped to its Debian package with dpkg -S. Every such package
# must be among what apt installs, with its dependencies, for the lists that
# script installs (worked out by apt itself as for a system with nothing
# installed), or be an Essential package, which every Debian system has.
# Prints one line for each package that is not, naming it and the list to add
# it to, and exits 1 then. Installs the lists first when they are missing
# (CMake must find everything to configure).
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
root=$(pwd -P)

ensure_packages "${SPOOLWRIGHT_BUILD_PACKAGES[@]}" "${SPOOLWRIGHT_TEST_PACKAGES[@]}" \
                "${SPOOLWRIGHT_FUZZ_PACKAGES[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/spoolwright-check-packages.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# brought_by PACKAGE...: the packages apt installs for PACKAGE... on a
# system with nothing installed (an empty dpkg status), one a line. apt's
# own choice settles alternatives ("a | b") and virtual packages as it would
# on a fresh machine; a recursive walk of the dependencies would count every
# alternative and so let a missing package through.
brought_by() {
  local out
  if ! out=$(apt-get -s -o Dir::State::status=/dev/null install --no-install-recommends "$@" 2>&1); then
    # A machine whose package lists were never fetched knows no package.
    apt-get update >/dev/null 2>&1 || true
    out=$(apt-get -s -o Dir::State::status=/dev/null install --no-install-recommends "$@" 2>&1) || {
      echo "$out" >&2
      echo "check-packages: apt cannot install the lists themselves (see above)" >&2
      return 1
    }
  fi
  awk '/^Inst /{ sub(/:.*/, "", $2); print $2 }' <<<"$out" | sort -u
}

# The first of PATH's names that dpkg knows: the path itself, where its
# symbolic links lead (/usr/bin/c++ is an alternatives link no package owns),
# and the other half of the merged /usr (a package may have shipped
# /lib/x86_64-linux-gnu/... while CMake reports /usr/lib/...). Prints
# "owner, owner: path" as dpkg -S does, or nothing.
owners_of() {
  local path=$1 real candidates=() c
  real=$(readlink -f "$path" 2>/dev/null || echo "$path")
  candidates=("$path" "$real")
  for c in "$path" "$real"; do
    case "$c" in
      /usr/bin/* | /usr/sbin/* | /usr/lib*/*) candidates+=("${c#/usr}") ;;
      /bin/* | /sbin/* | /lib*/*) candidates+=("/usr$c") ;;
    esac
  done
  for c in "${candidates[@]}"; do
    dpkg -S "$c" 2>/dev/null | grep -v '^diversion by' | head -n 1 && return 0
  done
  return 0
}

# used_files BUILD_DIR TRACE: the files from outside this repository that
# the configured build uses, one a line.
used_files() {
  local build=$1 trace=$2 cmake_root
  cmake_root=$(sed -n 's/^CMAKE_ROOT:INTERNAL=//p' "$build/CMakeCache.txt")
  {
    # Every CMake file that ran a command, less CMake's own modules (they
    # come with cmake, which is checked as a tool below) and less what an
    # include(... OPTIONAL) brought in: its caller does without it (GTest's
    # files load GMock's targets where libgmock-dev happens to be installed).
    awk '
      match($0, /"global_frame":[0-9]+/) {
        frame = substr($0, RSTART + 15, RLENGTH - 15) + 0
        if (skipping && frame > skip_above) next
        skipping = 0
        if (match($0, /"file":"[^"]*"/)) print substr($0, RSTART + 8, RLENGTH - 9)
        if ($0 ~ /"cmd":"include"/ && $0 ~ /"args":\[[^]]*"OPTIONAL"/) { skipping = 1; skip_above = frame }
      }' "$trace" | sort -u | grep -v -e "^$cmake_root/" -e "^$root/" -e "^$build/" || true

    # The pkg-config modules this project's own CMake files ask for. Those
    # that packages' CMake files ask for are their own optional extras
    # (Qt looks for xkbcommon), which the build does without.
    local modules=() line arg
    while IFS= read -r line; do
      line=${line#*\"args\":\[}
      line=${line%%\],\"cmd\"*}
      local first=1
      while IFS= read -r arg; do
        arg=${arg#\"}
        arg=${arg%\"}
        if (( first )); then first=0; continue; fi   # the variable prefix
        case "$arg" in
          REQUIRED | QUIET | NO_CMAKE_PATH | NO_CMAKE_ENVIRONMENT_PATH | IMPORTED_TARGET | GLOBAL | "") ;;
          *) modules+=("${arg%%[<>=]*}") ;;
        esac
      done < <(sed 's/","/"\n"/g' <<<"$line")
    done < <(grep -E '"cmd":"pkg_(check_modules|search_module)"' "$trace" | grep -F "\"file\":\"$root/" || true)
    # ... and those they require, publicly or privately: pkg-config reads
    # all of their files to answer CMake.
    local seen=" " module req
    while (( ${#modules[@]} )); do
      module=${modules[0]}
      modules=("${modules[@]:1}")
      [[ "$seen" == *" $module "* ]] && continue
      seen+="$module "
      # A module that is not there was not used (pkg_search_module takes the
      # first it finds; a REQUIRED one missing fails the configure anyway).
      pkg-config --path "$module" 2>/dev/null || continue
      while read -r req _; do
        [[ -n "$req" ]] && modules+=("$req")
      done < <(pkg-config --print-requires --print-requires-private "$module" 2>/dev/null || true)
    done

    # The libraries the build links. The archiver on the same lines is left
    # out: CMake takes the first of several it finds (llvm-ar where llvm
    # happens to be installed, else ar).
    find "$build" -name link.txt -exec cat {} + | tr ' ' '\n' \
      | grep -E '^/.*\.(so|a)(\.[0-9]+)*$' | grep -v "^$build/" || true

    # The tools.
    sed -n -E 's/^(CMAKE_COMMAND|CMAKE_CXX_COMPILER|CMAKE_MAKE_PROGRAM|PKG_CONFIG_EXECUTABLE):[A-Z]+=//p' \
      "$build/CMakeCache.txt"
    find "$build" -name AutogenInfo.json -exec \
      sed -n -E 's/^[[:space:]]*"QT_(MOC|UIC|RCC)_EXECUTABLE" : "(\/[^"]+)".*/\2/p' {} + || true
  } | sort -u
}

problems=0
declare -A reported=() depends_on=()
# Every Debian system has the Essential packages; packages need not depend
# on them, so apt's answer above leaves them out.
essential=$(dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }')

# check NAME LISTS CMAKE_ARGS...: configures the build NAME with CMAKE_ARGS
# and checks that the packages named by LISTS (names of arrays in
# scripts/packages.sh, joined by "+") bring all it uses.
check() {
  local name=$1 lists=$2
  shift 2
  local build="$work/$name" trace="$work/$name.trace" list packages=() list_names=()
  IFS=+ read -r -a list_names <<<"$lists"
  for list in "${list_names[@]}"; do
    local -n array=$list
    packages+=("${array[@]}")
    unset -n array
  done

  # The build as the scripts make it: no compiler launcher from the
  # developer's shell (ccache is no dependency of the project).
  if ! env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER \
      cmake -S "$root" -B "$build" "$@" --trace-expand --trace-format=json-v1 \
      --trace-redirect="$trace" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    echo "check-packages: $name: the configure failed (see above)" >&2
    problems=$(( problems + 1 ))
    return 0
  fi

  local allowed
  allowed=$(brought_by "${packages[@]}") || { problems=$(( problems + 1 )); return 0; }

  local files=() file line owners owner pkg ok
  while IFS= read -r file; do
    [[ -e "$file" ]] && files+=("$file")
  done < <(used_files "$build" "$trace")
  # One dpkg -S for all (it reads the whole package database each time);
  # the few it does not know are looked up one by one under their other
  # names.
  local -A owners_by_file=() missing=()
  while IFS= read -r line; do
    [[ "$line" == "diversion by"* ]] && continue
    owners_by_file[${line#*: }]=${line%%: *}
  done < <(dpkg -S "${files[@]}" 2>/dev/null || true)
  for file in "${files[@]}"; do
    owners=${owners_by_file[$file]:-}
    [[ -n "$owners" ]] || owners=$(owners_of "$file")
    if [[ -z "$owners" ]]; then
      echo "check-packages: $name uses $file, which no Debian package installed: a fresh machine will not have it" >&2
      problems=$(( problems + 1 ))
      continue
    fi
    ok=0
    IFS=, read -r -a owner <<<"${owners%%: *}"
    for pkg in "${owner[@]}"; do
      pkg=${pkg// /}
      pkg=${pkg%%:*}
      if grep -qxF "$pkg" <<<"$allowed" || grep -qxF "$pkg" <<<"$essential"; then
        ok=1
        break
      fi
    done
    if (( ! ok )); then
      pkg=${owner[0]// /}
      pkg=${pkg%%:*}
      [[ -n "${missing[$pkg]:-}" ]] || missing[$pkg]=$file
    fi
  done

  if (( ${#missing[@]} )); then
    # A -dev package missing brings the -dev packages of its own
    # dependencies' .pc files with it: name those last, as what adding it
    # settles, so that the line to act on comes first.
    local roots=() brought=() other deps
    for pkg in "${!missing[@]}"; do
      [[ -n "${depends_on[$pkg]:-}" ]] && continue
      depends_on[$pkg]=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
                           --no-breaks --no-replaces --no-enhances "$pkg" 2>/dev/null | grep -v '^ ' || true)
    done
    for pkg in "${!missing[@]}"; do
      deps=""
      for other in "${!missing[@]}"; do
        [[ "$other" == "$pkg" ]] || deps+=${depends_on[$other]}$'\n'
      done
      if grep -qxF "$pkg" <<<"$deps"; then brought+=("$pkg"); else roots+=("$pkg"); fi
    done
    (( ${#roots[@]} )) || { roots=("${brought[@]}"); brought=(); }
    for pkg in $(printf '%s\n' "${roots[@]}" | sort); do
      problems=$(( problems + 1 ))
      if [[ -n "${reported[$pkg]:-}" ]]; then
        echo "check-packages: $name: needs $pkg as well (see above)" >&2
        continue
      fi
      reported[$pkg]=1
      echo "check-packages: $name: needs package $pkg (for ${missing[$pkg]}), which ${lists//+/ + } in scripts/packages.sh do not bring: add it to ${list_names[-1]}" >&2
    done
    if (( ${#brought[@]} )); then
      echo "check-packages: $name: also missing, and brought by the above: $(printf '%s\n' "${brought[@]}" | sort | paste -sd ' ')" >&2
    fi
  else
    echo "check-packages: $name: the ${#files[@]} files it uses all come with ${lists//+/ + }"
  fi
}

# run.sh: the program alone, from the build list (scripts/lint.sh configures
# the same build for clang-tidy).
check program SPOOLWRIGHT_BUILD_PACKAGES \
  -DCMAKE_BUILD_TYPE=Release -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF
# test.sh and bench.sh: the tests and benchmarks need the test list besides.
check tests SPOOLWRIGHT_BUILD_PACKAGES+SPOOLWRIGHT_TEST_PACKAGES \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPOOLWRIGHT_TESTS=ON -DSPOOLWRIGHT_BENCH=ON
# fuzz.sh: clang and its fuzzing runtime from the fuzz list.
check fuzz SPOOLWRIGHT_BUILD_PACKAGES+SPOOLWRIGHT_FUZZ_PACKAGES \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DSPOOLWRIGHT_FUZZ=ON -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF

if (( problems )); then
  echo "check-packages: $problems problem(s): a bare Debian 12 would not build with these lists" >&2
  exit 1
fi
echo "check-packages: every package the builds use is in the lists"

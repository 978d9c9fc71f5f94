#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the C++ sources' layout with clang-format and the program's code
# with clang-tidy, by the rules in .clang-format and .clang-tidy.
#
#   scripts/lint.sh [--format-only | --tidy-only] [BASE]
#
#   --format-only    only the layout (and the licence lines)
#   --tidy-only      only clang-tidy
#   BASE             a commit or branch, e.g. main: clang-tidy reads only the
#                    files of src/ changed since the branch left BASE
#                    (committed or not), and the .cpp files that include a
#                    changed header, directly or through other headers. A
#                    change to .clang-tidy or to the CMakeLists.txt that set
#                    how src/ is compiled makes it read them all. An empty
#                    BASE, or one a shallow clone does not hold, reads them
#                    all too.
#
# The layout check covers every .cpp and .h in src/, tests/, bench/ and fuzz/
# (a second or two), and scripts/spdx.sh --check finds any file of ours
# holding code without its SPDX-License-Identifier line. clang-tidy reads the
# .cpp files of src/ (and the project's headers they include) with the
# compile commands of a build folder it configures, but does not build, in
# build-tidy/ (under a second). All of them take it some four and a half
# minutes of processor time, over two minutes on a two-core machine, so CI
# reads only what changed since the commit in .ci/tidy-clean: a branch's own
# files take it half a minute or so. Installs the Debian 12 packages it needs
# when they are missing. Prints every finding and exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/build.sh

format=1
tidy=1
base=""
usage="usage: scripts/lint.sh [--format-only | --tidy-only] [BASE]"
for arg in "$@"; do
  case "$arg" in
    --format-only) tidy=0 ;;
    --tidy-only) format=0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *)
      [[ -z "$base" ]] || { echo "$usage" >&2; exit 2; }
      base=$arg
      ;;
  esac
done
if (( !format && !tidy )); then
  echo "$usage" >&2
  exit 2
fi
if [[ -n "$base" ]] && ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  if [[ $(git rev-parse --is-shallow-repository) == true ]]; then
    echo "lint: this shallow clone does not hold $base: clang-tidy reads every file of src/"
    base=""
  else
    echo "lint: $base is no commit" >&2
    exit 2
  fi
fi

packages=("${SPOOLWRIGHT_LINT_PACKAGES[@]}")
# clang-tidy needs a configured build for its compile commands.
(( tidy )) && packages+=("${SPOOLWRIGHT_BUILD_PACKAGES[@]}")
ensure_packages "${packages[@]}"

failed=()

if (( format )); then
  echo "=== clang-format"
  mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                         'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
  if clang-format --dry-run -Werror "${sources[@]}"; then
    echo "clang-format: the ${#sources[@]} files are laid out as .clang-format asks"
  else
    echo "clang-format: files above are not laid out as .clang-format asks;" \
         "clang-format -i FILE... lays them out" >&2
    failed+=(clang-format)
  fi
  echo "=== licence lines"
  scripts/spdx.sh --check || failed+=(spdx)
fi

if (( tidy )); then
  echo "=== clang-tidy"
  build_dir=build-tidy
  # Only configured: clang-tidy needs the compile commands, and the sources
  # in src/ include no generated file. The tests and benchmarks are left
  # out, as clang-tidy does not read them.
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPOOLWRIGHT_WERROR=OFF \
    -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF -DSPOOLWRIGHT_FUZZ=OFF >/dev/null
  if [[ -z "$base" ]]; then
    mapfile -t files < <(git ls-files -- 'src/*.cpp')
  else
    # What changed since the branch left BASE, in commits and in the work
    # tree. A changed header brings the files that include it, and the
    # headers that do, until no new header comes: a finding can lie in the
    # includer (a member made const stops a move there). A change to
    # .clang-tidy or to the CMake files that give src/ its flags may change
    # any finding: then all files are read. The tests', benchmarks' and
    # fuzzers' CMake files are not configured here.
    since=$(git merge-base "$base" HEAD)
    mapfile -t changed < <({ git diff --name-only --diff-filter=d "$since" --;
                             git ls-files --others --exclude-standard; } | sort -u)
    files=()
    headers=()
    for f in "${changed[@]}"; do
      case "$f" in
        .clang-tidy | CMakeLists.txt | src/CMakeLists.txt | src/*/CMakeLists.txt)
          mapfile -t files < <(git ls-files -- 'src/*.cpp')
          headers=()
          break
          ;;
        src/*.cpp) files+=("$f") ;;
        src/*.h) headers+=("$f") ;;
      esac
    done
    declare -A seen=()
    while (( ${#headers[@]} )); do
      h=${headers[-1]}
      unset 'headers[-1]'
      [[ -z "${seen[$h]:-}" ]] || continue
      seen[$h]=1
      while IFS= read -r includer; do
        case "$includer" in
          *.cpp) files+=("$includer") ;;
          *.h) headers+=("$includer") ;;
        esac
      done < <(git grep -l -F "#include \"${h#src/}\"" -- 'src/*.cpp' 'src/*.h' || true)
    done
    mapfile -t files < <(printf '%s\n' "${files[@]}" | sed '/^$/d' | sort -u)
  fi
  # run-clang-tidy takes the files as patterns of their paths; it prints
  # each file's findings whole, one file after the other, and exits non-zero
  # when clang-tidy reported any (.clang-tidy makes every warning an error).
  patterns=()
  for f in "${files[@]}"; do
    patterns+=("^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$PWD/$f")\$")
  done
  if (( ${#files[@]} == 0 )); then
    echo "clang-tidy: no file of src/ changed since $base"
  elif run-clang-tidy -quiet -j "$SPOOLWRIGHT_JOBS" -p "$build_dir" "${patterns[@]}" \
         > "$build_dir/clang-tidy.log" 2>&1; then
    echo "clang-tidy: no findings in ${#files[@]} files of src/"
  else
    # The findings, without colours, the commands run-clang-tidy echoes and
    # clang-tidy's counts of the warnings it left out (Qt's headers).
    sed 's/\x1b\[[0-9;]*m//g' "$build_dir/clang-tidy.log" \
      | grep -v -E '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings?( and [0-9]+ errors?)? generated\.|Suppressed [0-9]+ warnings|Use -header-filter=|Error while processing )' >&2 || true
    echo "clang-tidy: findings above (the whole output is in $build_dir/clang-tidy.log)" >&2
    failed+=(clang-tidy)
  fi
fi

if (( ${#failed[@]} )); then
  echo "lint: ${failed[*]} failed" >&2
  exit 1
fi
echo "lint: passed"

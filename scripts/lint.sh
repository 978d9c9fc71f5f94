#!/usr/bin/env bash
# Checks the C++ sources' layout with clang-format and the program's code
# with clang-tidy, by the rules in .clang-format and .clang-tidy.
#
#   scripts/lint.sh                  both checks
#   scripts/lint.sh --format-only    only the layout
#   scripts/lint.sh --tidy-only      only clang-tidy
#
# The layout check covers every .cpp and .h in src/, tests/, bench/ and fuzz/;
# clang-tidy reads every .cpp in src/ (and the project's headers they
# include), with the compile commands of a build folder it configures, but
# does not build, in build-tidy/. Installs the Debian 12 packages it needs
# when they are missing. Prints every finding and exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

source scripts/packages.sh
source scripts/build.sh

format=1
tidy=1
case "${1:-}" in
  "") ;;
  --format-only) tidy=0 ;;
  --tidy-only) format=0 ;;
  *)
    echo "usage: scripts/lint.sh [--format-only | --tidy-only]" >&2
    exit 2
    ;;
esac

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
fi

if (( tidy )); then
  echo "=== clang-tidy"
  build_dir=build-tidy
  # Only configured: clang-tidy needs the compile commands, and the sources
  # in src/ include no generated file. The tests and benchmarks are left
  # out, as clang-tidy does not read them.
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPOOLWRIGHT_WERROR=OFF \
    -DSPOOLWRIGHT_TESTS=OFF -DSPOOLWRIGHT_BENCH=OFF -DSPOOLWRIGHT_FUZZ=OFF >/dev/null
  count=$(git ls-files -- 'src/*.cpp' | wc -l)
  # run-clang-tidy prints each file's findings whole, one file after the
  # other, and exits non-zero when clang-tidy reported any (.clang-tidy
  # makes every warning an error).
  if run-clang-tidy -quiet -j "$SPOOLWRIGHT_JOBS" -p "$build_dir" "^$PWD/src/.*\.cpp\$" \
       > "$build_dir/clang-tidy.log" 2>&1; then
    echo "clang-tidy: no findings in the $count files of src/"
  else
    # The log's lines without the commands run-clang-tidy echoes and
    # clang-tidy's counts of the warnings it left out (Qt's headers).
    grep -v -E '^(clang-tidy-14 |clang-tidy |[0-9]+ warnings? (and [0-9]+ errors? )?generated\.|Suppressed [0-9]+ warnings|Use -header-filter=|Error while processing )' \
      "$build_dir/clang-tidy.log" >&2 || true
    echo "clang-tidy: findings above (the whole output is in $build_dir/clang-tidy.log)" >&2
    failed+=(clang-tidy)
  fi
fi

if (( ${#failed[@]} )); then
  echo "lint: ${failed[*]} failed" >&2
  exit 1
fi
echo "lint: passed"

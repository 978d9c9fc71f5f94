#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence line at the top of every file of ours that holds code: the C++
# sources and headers, the shell scripts, the CMake files and any Python.
#
#   scripts/spdx.sh --check    lists the files without the line; exits 1 if any
#   scripts/spdx.sh --apply    adds the line where it is missing
#
# The line is "// SPDX-License-Identifier: GPL-3.0-or-later" in C++ and
# "# SPDX-License-Identifier: GPL-3.0-or-later" in the others; it goes first,
# or right after a "#!" line (and after a Python coding line, which must stay
# in the first two lines). A file that has an SPDX line of any licence near
# its top is left as it is, so --apply can be run again at any time and
# changes nothing the second time, and a file of ours under another licence
# is not rewritten.
#
# The files are those git knows or would add (tracked, and new files not
# ignored): build folders are ignored and so never read. What came from
# elsewhere keeps its own licence and is listed in FOREIGN below; data (the
# fuzz corpus, test fixtures) is no code and is not touched.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

LINE='SPDX-License-Identifier: GPL-3.0-or-later'

# Paths (shell patterns) of files that came from elsewhere, under their own
# licences. None today; a file copied in from another project goes here.
FOREIGN=()

usage="usage: scripts/spdx.sh --check | --apply"
(( $# == 1 )) || { echo "$usage" >&2; exit 2; }
case "$1" in
  --check) mode=check ;;
  --apply) mode=apply ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

# comment_of FILE: prints the comment leader for FILE, or nothing when the
# file holds no code of a kind that carries the line.
comment_of() {
  local f=$1 name=${1##*/} first
  case "$name" in
    *.cpp | *.cc | *.cxx | *.c | *.h | *.hpp) echo '//'; return ;;
    *.sh | *.bash | *.cmake | CMakeLists.txt | *.py) echo '#'; return ;;
    ?*.*) return ;;
  esac
  # A script without an extension (.ci/run) is known by its "#!" line.
  IFS= read -r first <"$f" || true
  if [[ "$first" =~ ^\#!.*(/|[[:space:]])(ba|da)?sh([[:space:]]|$) || "$first" =~ ^\#!.*python ]]; then
    echo '#'
  fi
}

foreign() {
  local pattern
  for pattern in "${FOREIGN[@]}"; do
    # shellcheck disable=SC2053  # the pattern is meant to match as a glob
    [[ "$1" == $pattern ]] && return 0
  done
  return 1
}

# has_line FILE: an SPDX line among the first five lines.
has_line() {
  head -n 5 -- "$1" | grep -q 'SPDX-License-Identifier:'
}

# add_line FILE LEADER: writes FILE anew with the line in its place, keeping
# its mode.
add_line() {
  local f=$1 leader=$2 tmp
  tmp=$(mktemp "$f.spdx.XXXXXX")
  awk -v text="$leader $LINE" '
    NR == 1 && /^#!/ { print; after_shebang = 1; next }
    !done && (NR == 1 || (NR == 2 && after_shebang)) && /^#.*coding[:=]/ { print; next }
    !done { print text; done = 1 }
    { print }
    END { if (!done) print text }
  ' "$f" >"$tmp"
  chmod --reference="$f" "$tmp"
  mv -- "$tmp" "$f"
}

checked=0
missing=()
added=0
while IFS= read -r -d '' f; do
  [[ -f "$f" && ! -L "$f" ]] || continue
  foreign "$f" && continue
  leader=$(comment_of "$f")
  [[ -n "$leader" ]] || continue
  checked=$(( checked + 1 ))
  has_line "$f" && continue
  if [[ "$mode" == apply ]]; then
    add_line "$f" "$leader"
    added=$(( added + 1 ))
  else
    missing+=("$f")
  fi
done < <(git ls-files -z --cached --others --exclude-standard | sort -z)

if [[ "$mode" == apply ]]; then
  echo "spdx: added the licence line to $added of the $checked files of ours that hold code"
  exit 0
fi
if (( ${#missing[@]} )); then
  printf '%s\n' "${missing[@]}"
  echo "spdx: ${#missing[@]} of the $checked files of ours that hold code have no SPDX-License-Identifier line;" \
       "scripts/spdx.sh --apply adds it" >&2
  exit 1
fi
echo "spdx: all $checked files of ours that hold code carry the licence line"

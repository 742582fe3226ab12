#!/usr/bin/env bash
# A .clang-format at the root is a promise that the sources follow it: when there is one, every
# C++ source must be formatted to it (decision 752: there is none, the tree was never formatted).
set -euo pipefail
root=$1
cd "$root"
if [ ! -e .clang-format ]; then
  echo "no .clang-format: nothing promised"
  exit 0
fi
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "a .clang-format and no clang-format to check it"
  exit 1
fi
mapfile -t unformatted < <(git ls-files -co --exclude-standard '*.cpp' '*.h' '*.hpp' '*.inl' |
  while read -r f; do [ -f "$f" ] && ! "$format" --dry-run -Werror "$f" >/dev/null 2>&1 && echo "$f"; done)
if [ "${#unformatted[@]}" -ne 0 ]; then
  printf '%s is not formatted to .clang-format\n' "${unformatted[@]:0:20}"
  echo "${#unformatted[@]} files are not formatted to .clang-format"
  exit 1
fi
echo "every source follows .clang-format"

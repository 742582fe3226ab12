#!/usr/bin/env bash
# Writes the function symbols of a built program as a linker map in the form the symbol
# context reads: make_symbol_map.sh PROGRAM MAP
set -euo pipefail
{
  printf '# Symbols:\n# Address\tSize    \tFile  Name\n'
  nm -n -C -S --defined-only "$1" | awk '
    NF >= 4 && $3 ~ /^[tTwW]$/ {
      name = $4
      for (i = 5; i <= NF; ++i) name = name " " $i
      printf "0x%s\t0x%s\t[  1] %s\n", $1, $2, name
    }'
} > "$2"

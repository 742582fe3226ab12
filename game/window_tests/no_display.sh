#!/usr/bin/env bash
# Without an X display, --window exits 1 within a second with one line naming it.
set -uo pipefail
tunelark=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
start=$(date +%s%N)
DISPLAY=:99 "$tunelark" --window --autoplay --mute songIndex=0 > /dev/null 2> "$err"
status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
cat "$err"
[ "$status" -eq 1 ] || { echo "exit $status, not 1"; exit 1; }
[ "$ms" -lt 1000 ] || { echo "took $ms ms"; exit 1; }
[ "$(wc -l < "$err")" -eq 1 ] || { echo "not one line"; exit 1; }
grep -q "no X display ':99'" "$err" || { echo "the line does not name the display"; exit 1; }
echo "exit 1 in $ms ms"

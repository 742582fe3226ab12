#!/usr/bin/env bash
# Without an X display, --window exits 1 at once with one line naming it (the words
# after the program replace the song's arguments: shell_no_display.sh runs the shell). The display
# is the highest one no server here has (the window tests' servers take the lowest free ones).
set -uo pipefail
tunelark=$1
shift
arguments=("$@")
[ ${#arguments[@]} -gt 0 ] || arguments=(--autoplay --mute songIndex=0)
n=64999
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n - 1)); done
display=:$n
err=$(mktemp)
trap 'rm -f "$err"' EXIT
start=$(date +%s%N)
DISPLAY=$display "$tunelark" --window "${arguments[@]}" > /dev/null 2> "$err"
status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
cat "$err"
[ "$status" -eq 1 ] || { echo "exit $status, not 1"; exit 1; }
# Promptly: no waiting for a display (10 s leaves room for a sanitizer build on a loaded machine).
[ "$ms" -lt 10000 ] || { echo "took $ms ms"; exit 1; }
[ "$(wc -l < "$err")" -eq 1 ] || { echo "not one line"; exit 1; }
grep -q "no X display '$display'" "$err" || { echo "the line does not name the display"; exit 1; }
echo "DISPLAY=$display: exit 1 in $ms ms"

#!/usr/bin/env bash
# Without an X display, --window exits 1 within a second with one line naming it (the words
# after the program replace the song's arguments: shell_no_display.sh runs the shell). The display
# is :99 unless an X server serves that one here (xvfb-run's first display, which a run beside
# this one may hold): then one no server has.
set -uo pipefail
tunelark=$1
shift
arguments=("$@")
[ ${#arguments[@]} -gt 0 ] || arguments=(--autoplay --mute songIndex=0)
display=:99
if [ -e /tmp/.X11-unix/X99 ]; then display=:64999; fi
err=$(mktemp)
trap 'rm -f "$err"' EXIT
start=$(date +%s%N)
DISPLAY=$display "$tunelark" --window "${arguments[@]}" > /dev/null 2> "$err"
status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
cat "$err"
[ "$status" -eq 1 ] || { echo "exit $status, not 1"; exit 1; }
[ "$ms" -lt 1000 ] || { echo "took $ms ms"; exit 1; }
[ "$(wc -l < "$err")" -eq 1 ] || { echo "not one line"; exit 1; }
grep -q "no X display '$display'" "$err" || { echo "the line does not name the display"; exit 1; }
echo "DISPLAY=$display: exit 1 in $ms ms"

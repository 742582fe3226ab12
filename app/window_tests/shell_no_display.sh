#!/usr/bin/env bash
# Without an X display, --window --shell exits 1 within a second with one line naming it (the
# display chosen as no_display.sh does).
set -uo pipefail
tunelark=$1
display=:99
if [ -e /tmp/.X11-unix/X99 ]; then display=:64999; fi
err=$(mktemp)
trap 'rm -f "$err"' EXIT
start=$(date +%s%N)
DISPLAY=$display "$tunelark" --window --shell --mute > /dev/null 2> "$err"
status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
cat "$err"
[ "$status" -eq 1 ] || { echo "exit $status, not 1"; exit 1; }
[ "$ms" -lt 1000 ] || { echo "took $ms ms"; exit 1; }
[ "$(wc -l < "$err")" -eq 1 ] || { echo "not one line"; exit 1; }
grep -q "^tunelark --window --shell: .*no X display '$display'" "$err" || { echo "the line does not name the display"; exit 1; }
echo "DISPLAY=$display: exit 1 in $ms ms"

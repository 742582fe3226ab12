#!/usr/bin/env bash
# A window whose graphics do not start (here: the GL driver cannot be loaded) ends the run:
# exit 1 with a line naming it, no result printed. Argument: tunelark.
set -uo pipefail
tunelark=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
LIBGL_DRIVERS_PATH=$out/no-driver "$tunelark" --window --autoplay --mute --virtual-time songIndex=0 \
  > "$out/stdout" 2> "$out/stderr" || status=$?
[ "$status" -eq 1 ] || { echo "exit $status, not 1"; cat "$out/stderr"; exit 1; }
grep -q "^tunelark: the window's graphics did not start" "$out/stderr" || {
  echo "no line naming it:"; cat "$out/stderr"; exit 1; }
if grep -q '"song"' "$out/stdout"; then echo "a result was printed"; exit 1; fi
echo "graphics that do not start: exit 1"

#!/usr/bin/env bash
# The window's run (on an X display) gives the headless run's output: its result line, and
# with a script every note event as well. Arguments: tunelark, then the arguments both runs
# share (after the mode); the window's run adds --mute --virtual-time.
set -euo pipefail
tunelark=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tunelark" --headless "$@" > "$out/headless" 2> "$out/headless.err" || { cat "$out/headless.err"; exit 1; }
"$tunelark" --window --mute --virtual-time "$@" > "$out/window" 2> "$out/window.err" || {
  echo "tunelark --window failed:"; cat "$out/window.err"; exit 1; }
# The lines both print in order: note events and the result (the window adds nothing else
# without --fps-report or --screenshot).
grep -E '^\{"(frame|song)"' "$out/headless" > "$out/headless.lines"
grep -E '^\{"(frame|song)"' "$out/window" > "$out/window.lines"
if ! diff -u "$out/headless.lines" "$out/window.lines"; then
  echo "the window's run differs from the headless run"
  exit 1
fi
grep -q '"song"' "$out/window.lines" || { echo "no result line"; exit 1; }
# Both runs give back every block of the engine's pools before the Core goes.
if grep -h "still allocated" "$out/headless.err" "$out/window.err"; then
  echo "memory still allocated at the end of a run"
  exit 1
fi
echo "same: $(wc -l < "$out/window.lines") lines"

#!/usr/bin/env bash
# What the run cannot finish is said before the song, and a window closed mid-song ends it
# naming that. A screenshot file that cannot be made (a folder that takes no files, even to
# root) is exit 1 with one line and no result; SIGTERM (SDL's quit, as the window's close
# button) is exit 1 with the line "the window was closed before the song's end".
# Argument: tunelark.
set -uo pipefail
tunelark=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() { "$tunelark" --window --autoplay --mute --virtual-time "$@" songIndex=0; }

status=0
run --frames 30 --screenshot /proc/shot.png --at-frame 10 > "$out/stdout" 2> "$out/stderr" || status=$?
[ "$status" -eq 1 ] || { echo "/proc/shot.png: exit $status, not 1"; exit 1; }
if grep -q '"song"' "$out/stdout"; then echo "/proc/shot.png: the song was played first"; exit 1; fi
[ "$(wc -l < "$out/stderr")" -eq 1 ] || { echo "/proc/shot.png: not one line:"; cat "$out/stderr"; exit 1; }
grep -q "^tunelark --window: /proc/shot.png: cannot be written: " "$out/stderr" || {
  echo "/proc/shot.png: no line naming it:"; cat "$out/stderr"; exit 1; }

# The window closed mid-song (the song is 20 s; virtual time plays it in more than 2 s here).
"$tunelark" --window --autoplay --mute songIndex=0 > "$out/closed" 2> "$out/closed.err" &
pid=$!
sleep 2
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] || { echo "closed window: exit $status, not 1"; cat "$out/closed.err"; exit 1; }
grep -q "^tunelark: the window was closed before the song's end$" "$out/closed.err" || {
  echo "closed window: no line naming it:"; cat "$out/closed.err"; exit 1; }
echo "refused before the song, and a closed window named"

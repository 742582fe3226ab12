#!/usr/bin/env bash
# --screenshot FILE --at-frame K writes the window's frame K as a 320x480 PNG and prints its
# path; a frame the song never reaches, or a file that cannot be written, is exit 1 with one
# line and leaves no file. Arguments: tunelark, kq.
set -uo pipefail
tunelark=$1
kq=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() { "$tunelark" --window --autoplay --mute --virtual-time "$@" songIndex=0; }

run --frames 120 --screenshot "$out/shot.png" --at-frame 90 > "$out/stdout" 2> "$out/stderr" || {
  echo "the run failed:"; cat "$out/stderr"; exit 1; }
grep -q "^screenshot: $out/shot.png (frame 90, song time [-0-9]* ms, 320x480)" "$out/stdout" || {
  echo "no screenshot line:"; cat "$out/stdout"; exit 1; }
"$kq" image "$out/shot.png" > "$out/image" || { echo "not a PNG kq reads"; exit 1; }
grep -q "^format r8g8b8a8, 320 x 480 x 1" "$out/image" || { echo "not 320x480 RGBA:"; cat "$out/image"; exit 1; }
[ -z "$(ls -A "$out" | grep partial)" ] || { echo "a partial file was left"; exit 1; }

# A frame past the run's end: no picture, exit 1, one line naming the file.
status=0
run --frames 30 --screenshot "$out/late.png" --at-frame 500 > /dev/null 2> "$out/late.err" || status=$?
[ "$status" -eq 1 ] || { echo "a frame never drawn: exit $status, not 1"; exit 1; }
grep -q "late.png: no frame 500 was drawn" "$out/late.err" || { echo "no line for it:"; cat "$out/late.err"; exit 1; }
[ ! -e "$out/late.png" ] || { echo "a file was written for it"; exit 1; }

# A folder that does not exist: exit 1, the name in the line, nothing written.
status=0
run --frames 30 --screenshot "$out/none/shot.png" --at-frame 10 > /dev/null 2> "$out/none.err" || status=$?
[ "$status" -eq 1 ] || { echo "an unwritable file: exit $status, not 1"; exit 1; }
grep -q "none/shot.png: cannot be written" "$out/none.err" || { echo "no line for it:"; cat "$out/none.err"; exit 1; }
echo "screenshot checks passed"

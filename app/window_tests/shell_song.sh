#!/usr/bin/env bash
# The shell's own switches with a song, over a data folder whose main interface file roots at
# the song test's screen (decision 930): --autoplay plays it, --virtual-time steps the kit and
# the game together, and each song's result line (two: started, then restarted) equals
# --headless's byte for byte; --fps-report adds its line; wait song and within drive it; a
# tap on the HUD's pause button pauses the game; --seed takes a number only.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
interface=$work/data/Data/Interface
cp "$here"/shell_song/*.kqx "$interface/"
cat "$data/Data/Interface/en.lproj/Localizable.strings" "$here/shell_song/Localizable.strings" \
  > "$interface/en.lproj/Localizable.strings"
python3 "$here/root_main_window.py" "$data/Data/Interface/MainWindow.kqx" "$interface/MainWindow.kqx" \
  KitWalkSongViewController KitWalkSong || exit 1

"$tunelark" --headless --data "$work/data" --autoplay songIndex=0 instrument=0 --difficulty 2 > "$work/headless.out" \
  || { echo "the headless run failed"; exit 1; }
expected=$(tail -n 1 "$work/headless.out")

run() { # script-name options...
  local name=$1
  shift
  sed "s#OUT/#$work/#" "$here/$name.ui" > "$work/$name.ui"
  XDG_CONFIG_HOME="$work/config" "$tunelark" --window --shell --mute --virtual-time "$@" --data "$work/data" \
    --ui-script "$work/$name.ui" > "$work/$name.out" 2> "$work/$name.err"
  local status=$?
  [ "$status" -eq 0 ] || { echo "$name: exit $status, not 0"; cat "$work/$name.err" "$work/$name.out"; exit 1; }
}
run shell_song_result --autoplay --fps-report --seed 1
lines=$(grep -c '^{"song":' "$work/shell_song_result.out")
[ "$lines" -eq 2 ] || { echo "$lines result lines, not 2"; cat "$work/shell_song_result.out"; exit 1; }
while read -r line; do
  [ "$line" = "$expected" ] || { printf 'a result line differs from --headless:\n%s\n%s\n' "$line" "$expected"; exit 1; }
done < <(grep '^{"song":' "$work/shell_song_result.out")
reports=$(grep -c '^{"fps_report":{"frames":[1-9][0-9]*,"seconds":' "$work/shell_song_result.out")
[ "$reports" -eq 2 ] || { echo "$reports fps reports, not 2"; cat "$work/shell_song_result.out"; exit 1; }

run shell_song_pause --autoplay
grep -q '^{"song":' "$work/shell_song_pause.out" && { echo "a paused song printed a result"; exit 1; }

"$tunelark" --window --shell --seed x --data "$work/data" > /dev/null 2> "$work/seed.err"
status=$?
[ "$status" -eq 2 ] && grep -q -- '--seed needs a number from 0 to 4294967295' "$work/seed.err" \
  || { echo "--seed x: exit $status"; cat "$work/seed.err"; exit 1; }
echo "shell song: two result lines equal to --headless's, the fps reports, the HUD's pause button pauses"

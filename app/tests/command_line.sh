#!/bin/bash
# tunelark's command line: --help on stdout (exit 0); a mistake is one line naming it and that
# command's usage only on stderr (exit 2); a failure names the user's own file, never a
# source line or the game's inner paths. Usage: command_line.sh TUNELARK CONTENT_SOURCE
tunelark=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect NAME STATUS STDOUT_REGEX STDERR_REGEX FORBIDDEN_REGEX -- ARGS... (EMPTY: nothing at all).
# The stderr pattern reads the lines joined by "~", so that it can say which line follows which.
expect() {
  local name=$1 status=$2 out=$3 err=$4 forbidden=$5
  shift 6
  "$tunelark" "$@" > "$work/out" 2> "$work/err"
  local got=$?
  local why=""
  [ "$got" = "$status" ] || why="exit $got, not $status"
  if [ "$out" = EMPTY ]; then
    [ -z "$why" ] && [ -s "$work/out" ] && why="stdout is not empty"
  else
    [ -z "$why" ] && ! grep -Eq -- "$out" "$work/out" && why="stdout lacks /$out/"
  fi
  if [ "$err" = EMPTY ]; then
    [ -z "$why" ] && [ -s "$work/err" ] && why="stderr is not empty"
  else
    [ -z "$why" ] && ! paste -sd'~' "$work/err" | grep -Eq -- "$err" && why="stderr lacks /$err/"
  fi
  [ -z "$why" ] && cat "$work/out" "$work/err" | grep -Eq -- "$forbidden" && why="output holds /$forbidden/"
  if [ -n "$why" ]; then
    echo "[$name] tunelark $*: $why"; sed 's/^/  out: /' "$work/out" | head -5; sed 's/^/  err: /' "$work/err" | head -8
    failed=1
  fi
}

usage_of() { echo "^tunelark $1: $2~usage: tunelark $3"; }
never="\.cpp : [0-9]+|ALSA lib|usage: kq|Documents/CorePacks"

expect help 0 "^usage: tunelark --help$" EMPTY "$never" -- --help
expect no_command 2 EMPTY "^tunelark: a command is needed~usage: tunelark --help~" "$never" --
# tunelark run takes only what it knows.
for args in "--frame 10" "--dat data" "songIndex=abc" "--frames" "--frames -1" "instrument=7"; do
  # shellcheck disable=SC2086
  expect "run $args" 2 EMPTY "^tunelark run: [^~]*~usage: tunelark run \[[^~]*(~ +[^~]*)*$" "$never|--headless|classes \[" -- run $args
done
expect run_unknown 2 EMPTY "$(usage_of run "unknown argument '--frame'" "run")" "$never" -- run --frame 10
expect run_bad_number 2 EMPTY "^tunelark run: songIndex= needs a whole number, not 'songIndex=abc'" "$never" -- run songIndex=abc
# classes answers as tunelark, not as the engine tool.
expect classes_option 2 EMPTY "$(usage_of classes "unknown option '--bogus'" "classes \[--all\] \[NAME...\]")" \
  "$never|kq classes|--headless" -- classes --bogus
expect classes_name 1 EMPTY "^tunelark classes: no registered class 'NoSuchClass'" "$never|kq classes" -- classes NoSuchClass
expect headless_unknown 2 EMPTY "$(usage_of --headless "unknown argument '--bogus'" "--headless \[")" \
  "$never|tunelark run|tunelark --window" -- --headless --bogus
expect headless_save_no_folder 2 EMPTY "$(usage_of --headless "--save needs a folder" "--headless \[")" \
  "$never|\"score\"" -- --headless --save
expect headless_save_empty_folder 2 EMPTY "$(usage_of --headless "--save needs a folder" "--headless \[")" \
  "$never|\"score\"" -- --headless --save ""
expect window_unknown 2 EMPTY "$(usage_of --window "unknown argument '--bogus'" "--window \[")" \
  "$never|tunelark run|tunelark --headless" -- --window --bogus
# tunelark scene needs a venue and a PNG; a venue the data lacks is named (exit 1, no file).
expect scene_unknown 2 EMPTY "$(usage_of scene "unknown argument '--bogus'" "scene \[")" \
  "$never|tunelark run|tunelark --headless|LAUNCH" -- scene --bogus
expect scene_no_venue 2 EMPTY "$(usage_of scene "--venue NAME, --menu VIEW or --song N is needed" "scene \[")" "$never" \
  -- scene --png "$work/x.png"
# --song plays the song in its own venue with its performer.
expect scene_song_x 2 EMPTY "$(usage_of scene "--song needs a number from 0 to 999" "scene \[")" "$never" \
  -- scene --song x --png "$work/x.png"
for other in "--venue Stage" "--menu 0" "--avatar"; do
  expect "scene_song_${other%% *}" 2 EMPTY "$(usage_of scene "--song plays in the song's own venue with its performer: no --venue, --menu or --avatar with it" "scene \[")" \
    "$never" -- scene --song 0 $other --png "$work/x.png"
done
# --menu takes a view of the avatar editor, 0 to 33.
for view in 34 -1 x ""; do
  expect "scene_menu_$view" 2 EMPTY "$(usage_of scene "--menu needs a number from 0 to 33" "scene \[")" "$never" \
    -- scene --menu "$view" --png "$work/x.png"
done
expect scene_no_png 2 EMPTY "$(usage_of scene "--png OUT is needed" "scene \[")" "$never" -- scene --venue Stage
expect scene_bad_at 2 EMPTY "^tunelark scene: [^~]*--at" "$never" -- scene --venue Stage --at -5 --png "$work/x.png"

# A chart source plays as its compiled charts do; a broken one is named with its line.
expect chart_source 0 '"song":"openstrings.chart".*"completed":true.*"notes_missed":0' EMPTY "$never" \
  -- --headless --autoplay --chart "$source/charts/openstrings.chart"
printf 'level broken\nbogus line\n' > "$work/broken.chart"
expect chart_source_broken 1 EMPTY "^tunelark --headless: $work/broken.chart: no playable note chart: line 2: " \
  "$never|tunelark-" -- --headless --chart "$work/broken.chart"
head -c 300 /dev/zero > "$work/broken.kqz"
expect chart_broken 1 EMPTY "^tunelark: $work/broken.kqz: no playable note chart" "$never|tunelark-chart|tunelark_chart" \
  -- --headless --chart "$work/broken.kqz"
# tunelark savestore dump: a folder without a store is named; a store prints one JSON line a row.
expect savestore_no_dir 2 EMPTY "$(usage_of savestore "dump needs DIR" "savestore dump DIR")" "$never" -- savestore dump
expect savestore_bad_sub 2 EMPTY "$(usage_of savestore "unknown subcommand 'load'" "savestore dump DIR")" "$never" -- savestore load x
expect savestore_missing 1 EMPTY "^tunelark savestore: $work/none/Documents/VQZorva.sqlite: no store file$" "$never" \
  -- savestore dump "$work/none"
# tunelark savestore suggest: DIR and --seed are needed; DIR must hold the data.
expect suggest_no_dir 2 EMPTY "$(usage_of savestore "suggest needs DIR" "savestore dump DIR")" "$never" -- savestore suggest --seed 1
expect suggest_no_seed 2 EMPTY "$(usage_of savestore "suggest needs --seed N" "savestore dump DIR")" "$never" -- savestore suggest x
expect suggest_bad_seed 2 EMPTY "$(usage_of savestore "--seed needs a number from 0 to 4294967295" "savestore dump DIR")" "$never" \
  -- savestore suggest x --seed -1
expect suggest_no_data 1 EMPTY "^tunelark savestore: '$work/none' holds no Data folder$" "$never" -- savestore suggest "$work/none" --seed 1
mkdir -p "$work/store/Documents"
printf 'CREATE TABLE "GameInfo" (Z_PK INTEGER PRIMARY KEY, Z_OWNER INTEGER, "hashCode" INTEGER);
INSERT INTO "GameInfo" VALUES (1, 0, -5);' > "$work/store.sql"
if command -v sqlite3 > /dev/null; then
  sqlite3 "$work/store/Documents/VQZorva.sqlite" < "$work/store.sql"
  expect savestore_dump 0 '^\{"entity":"GameInfo","key":1,"owner":0,"hashCode":-5\}$' EMPTY "$never" \
    -- savestore dump "$work/store"
fi

# A damaged file of a data folder is named as the user's file, without the game's source lines.
data=$(dirname "$(dirname "$tunelark")")/data
if [ -d "$data/Data" ]; then
  cp -r "$data/Data" "$work/copy-Data" && mkdir "$work/copy" && mv "$work/copy-Data" "$work/copy/Data"
  for f in "$work"/copy/Data/Audio/KQZ/*_gems_expert.kqz; do head -c 50 /dev/zero > "$f"; done
  expect damaged_data 1 EMPTY "tunelark: $work/copy/Data/Audio/KQZ/[a-z]+_gems_expert.kqz: does not load" "$never|ERROR\(" \
    -- --headless --data "$work/copy"
  # The suggestion over a store the shell would offer to clear is refused, and the store is
  # left as it was: read from a copy, never cleared, no backup beside it.
  expect suggest_no_store 1 EMPTY "^tunelark savestore: $work/copy/Documents/VQZorva.sqlite: no store file$" "$never" \
    -- savestore suggest "$work/copy" --seed 1
  if [ -s "$work/store/Documents/VQZorva.sqlite" ]; then
    mkdir -p "$work/copy/Documents" && cp "$work/store/Documents/VQZorva.sqlite" "$work/copy/Documents/"
    files=$(ls -A "$work/copy/Documents")
    expect suggest_refused 1 EMPTY "integrity hash differs.*~tunelark savestore: $work/copy/Documents/VQZorva.sqlite: not loaded as a run loads it$" \
      "$never|sentence:" -- savestore suggest "$work/copy" --seed 1
    cmp -s "$work/store/Documents/VQZorva.sqlite" "$work/copy/Documents/VQZorva.sqlite" &&
      [ "$(ls -A "$work/copy/Documents")" = "$files" ] || { echo "[suggest_refused] the store was changed"; failed=1; }
  fi
fi
exit $failed

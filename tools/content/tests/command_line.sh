#!/bin/bash
# vqcontent's command line: --help on stdout (exit 0), a mistake one line and the usage on
# stderr (exit 2); a build that cannot be made is named in one line (exit 1) and leaves OUT as
# it was; a build that holds replaces OUT/Data and the pack, and says so.
# Usage: command_line.sh VQCONTENT CONTENT_SOURCE
tool=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# expect NAME STATUS STDERR_REGEX -- ARGS...: the stderr pattern reads the lines joined by "~".
expect() {
  local name=$1 status=$2 err=$3
  shift 4
  "$tool" "$@" > "$work/stdout" 2> "$work/stderr"
  local got=$? why=""
  [ "$got" = "$status" ] || why="exit $got, not $status"
  [ -z "$why" ] && ! paste -sd"~" "$work/stderr" | grep -Eq -- "$err" && why="stderr lacks /$err/"
  [ -z "$why" ] && cat "$work/stdout" "$work/stderr" | grep -Eq 'Documents/CorePacks|\.building-|terminate called' &&
    why="the output names the build's own folders"
  if [ -n "$why" ]; then
    echo "[$name] vqcontent $*: $why"; sed "s/^/  out: /" "$work/stdout" | head -5; sed "s/^/  err: /" "$work/stderr" | head -5
    failed=1
  fi
}

"$tool" --help > "$work/help" 2>&1 && grep -q "^usage: vqcontent --help" "$work/help" ||
  { echo "[help] --help: not the usage on stdout, exit 0"; failed=1; }
expect no_command 2 "^vqcontent: a command is needed [^~]*~usage: vqcontent" --
expect unknown 2 "^vqcontent: unknown command 'frobnicate'~usage: vqcontent" -- frobnicate
# A mistake in one command shows that command's usage only.
expect build_one 2 "^vqcontent: build needs SRC and OUT~usage: vqcontent build SRC OUT [^~]*~ [^~]*ContentPack0001.kqa\)$" -- build "$source"
expect check_none 2 "^vqcontent: check needs one data folder DIR~usage: vqcontent check DIR [^~]*$" -- check
expect chart_option 2 "^vqcontent: chart: '--x' is no file or folder name~usage: vqcontent chart FILE [^~]*$" -- chart --x
expect chart_folder 1 "^vqcontent: $work: is a folder, not a chart file$" -- chart "$work"

# OUT a regular file, or a folder no file can be made in: one line naming OUT.
touch "$work/file"
expect out_file 1 "^vqcontent: $work/file: cannot be built: is not a folder$" -- build "$source" "$work/file"
expect out_unwritable 1 "^vqcontent: /proc/1/out: cannot be built: [^~]*$" -- build "$source" /proc/1/out

# OUT the source folder, inside it or holding it: refused before anything is touched.
cp -r "$source" "$work/same"
expect out_is_src 1 "^vqcontent: $work/same: cannot be built: it is the source folder $work/same$" -- build "$work/same" "$work/same/"
expect out_in_src 1 "^vqcontent: $work/same/out: cannot be built: it is inside the source folder $work/same$" -- build "$work/same" "$work/same/out"
expect out_holds_src 1 "^vqcontent: $work: cannot be built: it holds the source folder $work/same$" -- build "$work/same" "$work"
diff -r "$source" "$work/same" > /dev/null || { echo "[out_is_src] the source folder was changed"; failed=1; }
rm -rf "$work/same"

# A good build into a folder that already holds a data folder and files of the user's.
mkdir -p "$work/out/Data" && touch "$work/out/Data/old" "$work/out/keep"
"$tool" build "$source" "$work/out" > "$work/built" 2>&1
if ! grep -q "^vqcontent: $work/out/Data replaced$" "$work/built" || [ -e "$work/out/Data/old" ] ||
   [ ! -e "$work/out/keep" ] || [ ! -d "$work/out/Data/Kqx" ] || [ ! -f "$work/out/Documents/ContentPack0001.kqa" ]; then
  echo "[build] the build did not replace OUT/Data and the pack, keeping the rest"; head -5 "$work/built"; failed=1
fi

# A source table that does not load: the source file named, exit 1, OUT as it was.
cp -r "$source" "$work/src" && : > "$work/src/Kqx/Credits.kqx"
touch "$work/out/Data/mine"
expect unreadable_table 1 "^vqcontent: $work/src/Kqx/Credits.kqx: does not load: [^~]+~vqcontent: $work/out: left as it was$" \
  -- build "$work/src" "$work/out"
[ -e "$work/out/Data/mine" ] || { echo "[unreadable_table] OUT/Data was changed by a build that failed"; failed=1; }
ls -a "$work" | grep -q building && { echo "[unreadable_table] the build's folder was left behind"; failed=1; }
# The pack's place taken by a file or a folder of the user's: exit 1 and OUT/Data as it was.
for taken in Documents Documents/ContentPack0001.kqa/mine; do
  rm -rf "$work/taken" && mkdir -p "$work/taken/Data" "$(dirname "$work/taken/$taken")" &&
    touch "$work/taken/Data/mine" "$work/taken/$taken"
  expect "pack_place_$(basename "$taken")" 1 "~vqcontent: $work/taken: left as it was$" -- build "$source" "$work/taken"
  [ -e "$work/taken/Data/mine" ] || { echo "[pack_place] $taken: OUT/Data was replaced by a build that failed"; failed=1; }
done
rm -rf "$work/taken"

# A kill while the build is made (Ctrl-C alike): the build's folder goes, OUT/Data is the old
# one or the new one whole, and the signal ends the tool.
for attempt in 1 2 3; do
  touch "$work/out/Data/mine"
  "$tool" build "$source" "$work/out" > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 2000); do
    ls -a "$work" | grep -q building && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.001
  done
  kill -TERM "$pid" 2> /dev/null
  wait "$pid"
  ls -a "$work" | grep -q building && { echo "[killed] the build's folder was left behind"; failed=1; }
  [ -e "$work/out/Data/mine" ] || [ -d "$work/out/Data/Kqx" ] || { echo "[killed] OUT/Data is neither the old nor the new"; failed=1; }
done
exit $failed

#!/usr/bin/env bash
# tunelark --window --shell over a data folder keeps the user defaults in it: after a run,
# DATA/Library/Preferences/standard.defaults holds the launch's forced language list ("en"), and what else was there.
set -uo pipefail
tunelark=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the built data (the file layer follows no links), with defaults of another
# language beside a value the run must keep.
cp -r "$data" "$work/data" || exit 1
rm -rf "$work/data/Library"
mkdir -p "$work/data/Library/Preferences"
printf 'vyx-defaults 1\nl\tAppleLanguages\tfr\ten\ns\tKeptKey\tkept\n' \
  > "$work/data/Library/Preferences/standard.defaults"
printf 'wait ms 100\n' > "$work/script.ui"
"$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/script.ui" \
  > "$work/out" 2> "$work/err"
status=$?
cat "$work/err"
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/out"; exit 1; }
defaults=$work/data/Library/Preferences/standard.defaults
[ -s "$defaults" ] || { echo "no $defaults after the run"; ls -R "$work/data/Library" 2>&1; exit 1; }
grep -qx "$(printf 'l\tAppleLanguages\ten')" "$defaults" || { echo "AppleLanguages is not (en)"; cat "$defaults"; exit 1; }
grep -qx "$(printf 's\tKeptKey\tkept')" "$defaults" || { echo "the other default was lost"; cat "$defaults"; exit 1; }
cat "$defaults"
echo "the run's user defaults are in the data folder"

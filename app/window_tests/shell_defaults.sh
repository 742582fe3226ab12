#!/usr/bin/env bash
# tunelark --window --shell over a data folder keeps the user defaults in it: after a run,
# DATA/Library/Preferences/standard.defaults holds the launch's forced language list ("en"), and what else was there.
set -uo pipefail
# A copy of the built data (the file layer follows no links), with defaults of another
# language beside a value the run must keep.
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$work/data/Library"
mkdir -p "$work/data/Library/Preferences"
printf 'vyx-defaults 1\nl\tAppleLanguages\tfr\ten\ns\tKeptKey\tkept\n' \
  > "$work/data/Library/Preferences/standard.defaults"
printf 'wait ms 100\n' > "$work/script.ui"
run_shell --data "$work/data" --ui-script "$work/script.ui"
defaults=$work/data/Library/Preferences/standard.defaults
[ -s "$defaults" ] || { echo "no $defaults after the run"; ls -R "$work/data/Library" 2>&1; exit 1; }
grep -qx "$(printf 'l\tAppleLanguages\ten')" "$defaults" || { echo "AppleLanguages is not (en)"; cat "$defaults"; exit 1; }
grep -qx "$(printf 's\tKeptKey\tkept')" "$defaults" || { echo "the other default was lost"; cat "$defaults"; exit 1; }
cat "$defaults"
echo "the run's user defaults are in the data folder"

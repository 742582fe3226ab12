#!/usr/bin/env bash
# A tutorial's file name is the stem of its slide pictures: the check reports a stem whose
# pictures are missing, one that is no plain relative name, and a tutorial without a stem.
set -u
tool=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# stem in the data | text the report must hold
while IFS='|' read -r stem expected; do
  rm -rf "$work/copy" && cp -r "$data" "$work/copy" && rm -rf "$work/copy/Documents/CorePacks"
  sed -i "0,/name=\"_filename\" value=\"[^\"]*\"/s||name=\"_filename\" value=\"$stem\"|" "$work/copy/Data/Kqx/Tutorials.kqx"
  "$tool" check "$work/copy" > "$work/out" 2>&1
  status=$?
  if [ $status -ne 1 ] || ! grep -qF "$expected" "$work/out"; then
    echo "stem '$stem': exit $status, '$expected' not reported"; cat "$work/out"; failed=1
  fi
done <<'CASES'
Tutorials/none|image 'Tutorials/none1.png' is missing
../outside/pic|image '../outside/pic1.png' is missing or not a plain relative name
|tutorial 'Strumming' names no picture stem
CASES
exit $failed

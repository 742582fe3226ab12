#!/usr/bin/env bash
# Every file of the data folder and the content pack, damaged in a copy (cut short, then overwritten with noise):
# the check reports it (exit 1) and never crashes. A third argument goes before "check"
# ("content" for the engine tool's kq content check).
set -u
tool=$1 data=$2 group=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# Documents/CorePacks is the game's own start-up copy of its data (a run of the game on this
# folder makes it), not data the check reads.
cd "$data" && files=$(find Data Documents -path Documents/CorePacks -prune -o -type f \( -name '*.kqx' -o -name '*.kqz' -o -name '*.kqa' -o -name '*.png' -o -name '*.ogg' -o -name '*.wav' \) -print | sort)
for file in $files; do
  for damage in cut noise; do
    rm -rf "$work/copy" && cp -r "$data" "$work/copy"
    # As a run of the game leaves it: intact copies of the data in the core-pack folder.
    mkdir -p "$work/copy/Documents/CorePacks" && cp -r "$data/Data/." "$work/copy/Documents/CorePacks/"
    size=$(stat -c %s "$data/$file")
    if [ "$damage" = cut ]; then head -c $((size / 2)) "$data/$file" > "$work/copy/$file"
    else head -c "$size" /dev/urandom > "$work/copy/$file"; fi
    "$tool" $group check "$work/copy" > "$work/out" 2>&1
    status=$?
    if [ $status -ne 1 ] || ! grep -q "${file#Data/}" "$work/out"; then
      echo "$file ($damage): exit $status, not reported"; tail -3 "$work/out"; failed=1
    fi
  done
done
exit $failed

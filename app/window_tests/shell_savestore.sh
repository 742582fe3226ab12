#!/usr/bin/env bash
# tunelark --window --shell over a copy of the data folder writes the real song list into the
# save store: the quit save at terminate holds 8 results for each of the data's songs; a
# second run loads that store (no clear-data prompt) and leaves the same rows.
set -uo pipefail
tunelark=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/data"
rm -f "$work"/data/Documents/VQZorva.sqlite*
# Until the main menu: the world (the song list) has loaded by then, however slow the start.
printf 'wait screen StartUpViewController\nwait screen MainMenuViewController within 120\nwait ms 500\n' > "$work/run.ui"
rows() { # rows ENTITY: the dump's rows of that entity
  grep -c "\"entity\":\"$1\"" "$work/dump" || true
}
for run in 1 2; do
  "$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/run.ui" \
    > "$work/out" 2> "$work/err" || { echo "run $run failed"; cat "$work/err"; exit 1; }
  ! grep -qE "VQZorva.sqlite: (integrity hash differs|cannot be opened)" "$work/err" || { echo "run $run gave the store up"; cat "$work/err"; exit 1; }
  "$tunelark" savestore dump "$work/data" > "$work/dump" || { echo "the dump failed"; exit 1; }
  songs=$(grep -o '"songRefName":"[^"]*"' "$work/dump" | sort -u | wc -l)
  [ "$songs" -gt 0 ] || { echo "run $run: no song of the list in the store"; exit 1; }
  [ "$(rows PersistentSongData)" -eq $((8 * songs)) ] ||
    { echo "run $run: $(rows PersistentSongData) results for $songs songs, not $((8 * songs))"; exit 1; }
  [ "$(rows GameInfo)" -eq 1 ] || { echo "run $run: not one root"; exit 1; }
  grep -o '"entity":"PersistentSongData".*' "$work/dump" | sed 's/"key":[0-9]*,//' | sort > "$work/rows$run"
done
diff -q "$work/rows1" "$work/rows2" > /dev/null || { echo "the second run changed the song rows"; exit 1; }
echo "the store holds 8 results for each of the $songs songs, twice"

#!/usr/bin/env bash
# kq dump and kq convert on the game's own data folder: its tables, challenges, charts and
# shader libraries read with every object, no warning, and convert between the forms.
set -euo pipefail
kq=$1 data=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
dumps() { # file, the directory line wanted
  local status=0
  "$kq" dump "$1" > "$dir/out" 2> "$dir/err" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$dir/err" ] || ! grep -q "^$2$" "$dir/out"; then
    echo "kq dump $1: exit $status, '$(head -c 300 "$dir/err")', '$(head -1 "$dir/out")' (want '$2')"
    failed=1
  fi
}
dumps "$data/Data/Kqx/Songlist.kqx" 'directory "Songlist": [1-9][0-9]* objects'
dumps "$data/Data/Kqx/ChallengeData.kqz" 'directory "ChallengeData": [1-9][0-9]* objects'
dumps "$data/Data/ShaderLibrary/Venue.kqz" 'directory "Venue": [1-9][0-9]* objects'
dumps "$data/Data/Audio/KQZ/fretrunner_gems_expert.kqz" \
  'directory "fretrunner_gems_expert": [1-9][0-9]* objects'
cp "$data/Data/Kqx/Songlist.kqx" "$data/Data/Kqx/ChallengeData.kqz" "$dir/"
for pair in "Songlist.kqx Songlist.kqz" "ChallengeData.kqz ChallengeData.kqx"; do
  set -- $pair
  status=0
  "$kq" convert "$dir/$1" "$dir/$2" 2> "$dir/err" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$dir/err" ]; then
    echo "kq convert $1 $2: exit $status, '$(head -c 300 "$dir/err")'"
    failed=1
  fi
done
dumps "$dir/Songlist.kqz" 'directory "Songlist": [1-9][0-9]* objects'
[ "$failed" -eq 0 ] && echo "game data: ok"

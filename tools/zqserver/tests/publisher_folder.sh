#!/usr/bin/env bash
# zqserver publishing the build's publisher folder: the catalogue, the message of the day (its
# "http://127.0.0.1:PORT/" made the content server's address, whose news page it serves), both
# packs, the banners in the three banner categories and the previews, listed through zqcli.
set -euo pipefail
server=$1 cli=$2 publisher=$3
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'auth_port = 0\nlobby_port = 0\ncontent_dir = %s\n' "$publisher" > "$dir/server.conf"
"$server" "$dir/server.conf" > "$dir/ports" 2> "$dir/server.err" &
pid=$!
for _ in $(seq 100); do grep -q '^store' "$dir/ports" && break; sleep 0.05; done
auth=$(awk '/^auth/{print $2}' "$dir/ports")
lobby=$(awk '/^lobby/{print $2}' "$dir/ports")
content=$(awk '/^content/{print $2}' "$dir/ports")
run() { echo pw | timeout 30 "$cli" --auth "$auth" --lobby "$lobby" "$@"; }
run create Publisher > /dev/null
names() { run content list Publisher "$1" | awk '{print $2}' | sort | tr '\n' ' '; }
want() { [ "$2" = "$3" ] || { echo "category $1 lists '$2', not '$3'"; exit 1; }; }
want 3 "$(names 3)" "StoreInfo.kqx pack0001 pack0002 "
banners="late_shift_featured.png late_shift_songlist.png late_shift_store.png tin_lanterns_featured.png tin_lanterns_songlist.png tin_lanterns_store.png "
for category in 2 4 5; do want $category "$(names $category)" "$banners"; done
want 6 "$(names 6)" "laststop_preview.ogg lowtide_preview.ogg nightbus_preview.ogg paperboats_preview.ogg "
motd=$(run content list Publisher 1 | awk '$2 == "motd.txt" {print $1}')
run content get Publisher "$motd" > "$dir/motd"
grep -qF "[http://$content/news.html]" "$dir/motd" || { echo "the motd names no content server page:"; cat "$dir/motd"; exit 1; }
grep -q "PORT" "$dir/motd" && { echo "the motd keeps its placeholder"; exit 1; }
page=$(curl -sf "http://$content/news.html") || { echo "the news page is not served"; exit 1; }
cmp -s <(printf '%s\n' "$page") "$publisher/news.html" || { echo "the news page differs"; exit 1; }
echo "publisher folder: ok"

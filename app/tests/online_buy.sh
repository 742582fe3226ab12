#!/bin/bash
# tunelark online --buy against zqserver's sample content on 127.0.0.1 (free ports), as the
# README's "Online" section runs it: the sample catalogue and pack published by content_dir, the
# pack bought at the test store, downloaded, checked and installed into a data folder without it.
set -u
tunelark=$1 zqserver=$2 discovery=$3 data=$4
work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/content" "$work/config"
cp "$data/Data/StoreInfo.kqx" "$data/Data/OfflineDemoMode/motd.txt" "$data/Documents/ContentPack0001.kqa" "$work/content/"
cp -r "$data" "$work/app"
rm -f "$work/app/Documents/ContentPack0001.kqa"
printf 'auth_port = 0\nlobby_port = 0\ncontent_dir = %s\n' "$work/content" > "$work/zq.conf"
"$zqserver" "$work/zq.conf" > "$work/servers" 2> "$work/zqserver.err" & pids+=($!)
"$discovery" 127.0.0.1 127.0.0.2 0 > "$work/discovery" 2>&1 & pids+=($!)
for _ in $(seq 100); do
  grep -q '^store ' "$work/servers" && grep -q '^READY ' "$work/discovery" && break
  sleep 0.1
done
grep -q '^store ' "$work/servers" || { echo "zqserver did not start"; cat "$work/zqserver.err"; exit 1; }
port=$(awk '/^READY/ {print $2}' "$work/discovery")
[ -n "$port" ] || { echo "zq-discovery-server did not start"; cat "$work/discovery"; exit 1; }
echo "discovery 127.0.0.1:$port" >> "$work/servers"
XDG_CONFIG_HOME="$work/config" "$tunelark" online --servers "$work/servers" --data "$work/app" --frames 2400 \
  --buy sample.pack0001 > "$work/out" 2> "$work/err"
status=$?
cat "$work/out"
[ $status -eq 0 ] || { echo "tunelark online exited $status"; cat "$work/err"; exit 1; }
bad=$(grep -cv '^{.*}$' "$work/out")
[ "$bad" -eq 0 ] || { echo "$bad lines are not JSON"; exit 1; }
for want in '"notification":"TransactionPurchased"' '"notification":"ContentPackDownloadStarted"' \
            '"VQgame_message":"contentPacksRefreshed"' '"bought":true,"installed":true'; do
  grep -qF "$want" "$work/out" || { echo "missing: $want"; cat "$work/err"; exit 1; }
done
cmp -s "$work/content/ContentPack0001.kqa" "$work/app/Documents/ContentPack0001.kqa" || { echo "the installed pack differs"; exit 1; }
echo "online buy: ok"

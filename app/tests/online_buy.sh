#!/bin/bash
# tunelark online --buy against zqserver's sample content on 127.0.0.1 (free ports), as the
# README's "Online" section runs it: the sample catalogue and pack published by content_dir, the
# pack bought at the test store, downloaded, checked and installed into a data folder without it.
set -u
tunelark=$1 zqserver=$2 discovery=$3 data=$4
. "$(dirname "$0")/online_servers.sh"
mkdir -p "$work/content" "$work/config"
cp "$data/Data/StoreInfo.kqx" "$data/Data/OfflineDemoMode/motd.txt" "$data/Documents/ContentPack0001.kqa" "$work/content/"
cp -r "$data" "$work/app"
rm -f "$work/app/Documents/ContentPack0001.kqa"
printf 'auth_port = 0\nlobby_port = 0\ncontent_dir = %s\n' "$work/content" > "$work/zq.conf"
start_servers store
XDG_CONFIG_HOME="$work/config" "$tunelark" online --servers "$work/servers" --data "$work/app" --frames 2400 \
  --buy sample.pack0001 > "$work/out" 2> "$work/err"
check_run $?
for want in '"notification":"TransactionPurchased"' '"notification":"ContentPackDownloadStarted"' \
            '"VQgame_message":"contentPacksRefreshed"' '"bought":true,"installed":true'; do
  grep -qF "$want" "$work/out" || { echo "missing: $want"; cat "$work/err"; exit 1; }
done
cmp -s "$work/content/ContentPack0001.kqa" "$work/app/Documents/ContentPack0001.kqa" || { echo "the installed pack differs"; exit 1; }
echo "online buy: ok"

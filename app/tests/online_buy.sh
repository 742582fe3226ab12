#!/bin/bash
# tunelark online --buy against zqserver's sample content on 127.0.0.1 (free ports), as the
# README's "Online" section runs it: the publisher's folder published by content_dir, the free
# pack 1 and the priced pack 2 bought at the test store, downloaded, checked and installed into
# a data folder without them (each byte-equal to the published file).
set -u
tunelark=$1 zqserver=$2 discovery=$3 data=$4
. "$(dirname "$0")/online_servers.sh"
mkdir -p "$work/config"
cp -r "$data" "$work/app"
rm -rf "$work/app/Documents/ContentPack0001.kqa" "$work/app/Publisher"
printf 'auth_port = 0\nlobby_port = 0\ncontent_dir = %s\n' "$data/Publisher" > "$work/zq.conf"
start_servers store
for pack in 0001 0002; do
  XDG_CONFIG_HOME="$work/config" "$tunelark" online --servers "$work/servers" --data "$work/app" --frames 2400 \
    --buy "sample.pack$pack" > "$work/out" 2> "$work/err"
  check_run $?
  for want in '"notification":"TransactionPurchased"' '"notification":"ContentPackDownloadStarted"' \
              '"VQgame_message":"contentPacksRefreshed"' '"bought":true,"installed":true'; do
    grep -qF "$want" "$work/out" || { echo "missing for pack $pack: $want"; cat "$work/err"; exit 1; }
  done
  cmp -s "$data/Publisher/ContentPack$pack.kqa" "$work/app/Documents/ContentPack$pack.kqa" ||
    { echo "the installed pack $pack differs"; exit 1; }
done
echo "online buy: ok"

#!/bin/bash
# tunelark online against zqserver and zq-discovery-server on 127.0.0.1 (free ports), as the
# README's "Online" section runs it by hand: a fresh install makes its anonymous account,
# connects, and every line it prints is JSON. It plays on a copy of the data folder: the store
# writes the catalogue it loads into Documents.
set -u
tunelark=$1 zqserver=$2 discovery=$3 data=$4
. "$(dirname "$0")/online_servers.sh"
printf 'auth_port = 0\nlobby_port = 0\n' > "$work/zq.conf"
start_servers lobby
mkdir -p "$work/config"
cp -r "$data" "$work/app"
XDG_CONFIG_HOME="$work/config" "$tunelark" online --servers "$work/servers" --data "$work/app" --frames 400 > "$work/out" 2> "$work/err"
check_run $?
for want in '"notification":"OrbweaveCreateAccountTaskDone"' '"notification":"OrbweaveConnected","messageData":2' \
            '"event":0,' '"connected":true'; do
  grep -qF "$want" "$work/out" || { echo "missing: $want"; exit 1; }
done
[ "$(stat -c %a "$work/config/tunelark/install.key")" = 600 ] || { echo "install.key is not 0600"; exit 1; }
echo "online by hand: ok"

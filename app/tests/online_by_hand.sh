#!/bin/bash
# tunelark online against zqserver and zq-discovery-server on 127.0.0.1 (free ports), as the
# README's "Online" section runs it by hand: a fresh install makes its anonymous account,
# connects, and every line it prints is JSON. It plays on a copy of the data folder: the store
# writes the catalogue it loads into Documents.
set -u
tunelark=$1 zqserver=$2 discovery=$3 data=$4
work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT
printf 'auth_port = 0\nlobby_port = 0\n' > "$work/zq.conf"
"$zqserver" "$work/zq.conf" > "$work/servers" 2> "$work/zqserver.err" & pids+=($!)
"$discovery" 127.0.0.1 127.0.0.2 0 > "$work/discovery" 2>&1 & pids+=($!)
for _ in $(seq 100); do
  grep -q '^lobby ' "$work/servers" && grep -q '^READY ' "$work/discovery" && break
  sleep 0.1
done
grep -q '^lobby ' "$work/servers" || { echo "zqserver did not start"; cat "$work/zqserver.err"; exit 1; }
port=$(awk '/^READY/ {print $2}' "$work/discovery")
[ -n "$port" ] || { echo "zq-discovery-server did not start"; cat "$work/discovery"; exit 1; }
echo "discovery 127.0.0.1:$port" >> "$work/servers"
mkdir -p "$work/config"
cp -r "$data" "$work/app"
XDG_CONFIG_HOME="$work/config" "$tunelark" online --servers "$work/servers" --data "$work/app" --frames 400 > "$work/out" 2> "$work/err"
status=$?
cat "$work/out"
[ $status -eq 0 ] || { echo "tunelark online exited $status"; cat "$work/err"; exit 1; }
bad=$(grep -cv '^{.*}$' "$work/out")
[ "$bad" -eq 0 ] || { echo "$bad lines are not JSON"; exit 1; }
for want in '"notification":"OrbweaveCreateAccountTaskDone"' '"notification":"OrbweaveConnected","messageData":2' \
            '"event":0,' '"connected":true'; do
  grep -qF "$want" "$work/out" || { echo "missing: $want"; exit 1; }
done
[ "$(stat -c %a "$work/config/tunelark/install.key")" = 600 ] || { echo "install.key is not 0600"; exit 1; }
echo "online by hand: ok"

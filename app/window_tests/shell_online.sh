#!/usr/bin/env bash
# tunelark --window --shell --servers FILE against zqserver and zq-discovery-server on
# 127.0.0.1 (free ports), on a copy of the data folder with a fresh store: the shell's world
# runs the active online layer, which connects (its log line) and goes offline when zqserver's
# lobby stops under it; a bad server file is refused; without --servers the same run stays
# offline (no line).
set -uo pipefail
tunelark=$1 zqserver=$2 discovery=$3
source "$(dirname "$0")/shell_setup.sh" "$tunelark" "$4"
fresh_store
printf 'auth_port = 0\nlobby_port = 0\ncontrol_port = 0\n' > "$work/zq.conf"
start_servers control
mkdir -p "$work/config"
# Copies: a failing script writes its dump and picture beside itself.
ctl=$(control_port)
sed "s#CTL#$ctl#" "$here/shell_online.ui" > "$work/online.ui"
cp "$here/shell_idle_offline.ui" "$work/offline.ui"
export XDG_CONFIG_HOME="$work/config"
run_timeout=180 run_shell --data "$work/data" --servers "$work/servers" --ui-script "$work/online.ui"
grep -qx 'online: OrbweaveConnected' "$work/out" || { echo "the shell did not connect"; cat "$work/out"; exit 1; }
sed -n '/^online: OrbweaveConnected$/,$p' "$work/out" | sed -n '/stop lobby/,$p' | grep -qx 'online: OrbweaveOffline' ||
  { echo "the lobby's stop did not take the shell offline"; cat "$work/out"; exit 1; }
# A bad server file: one line naming it, exit 1, no window.
echo "lobby nowhere" > "$work/bad"
"$tunelark" --window --shell --data "$work/data" --servers "$work/bad" > /dev/null 2> "$work/bad.err"
status=$?
[ "$status" -eq 1 ] && grep -q "bad:1: not \"NAME HOST:PORT\"" "$work/bad.err" ||
  { echo "bad server file: exit $status"; cat "$work/bad.err"; exit 1; }
# Without --servers the world stays offline: no connection line.
fresh_store
run_timeout=180 run_shell --data "$work/data" --ui-script "$work/offline.ui"
! grep -q '^online: ' "$work/out" || { echo "offline run printed a connection line"; cat "$work/out"; exit 1; }
echo "shell online: ok"

#!/usr/bin/env bash
# The UI script's run and open in tunelark --window --shell (a test build): run starts a program
# of the build by its argv (zqserver ctl stops a running zqserver's lobby, which the test then
# finds stopped) and open pushes a screen by class and nib; a failing program fails the script
# with its exit status and standard error, as do a missing program, an unknown class and a
# missing nib, each naming its line.
set -uo pipefail
zqserver=$2
source "$(dirname "$0")/shell_setup.sh" "$1" "$3"
fresh_store
server=
trap '[ -n "$server" ] && { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -rf "$work"' EXIT
printf 'auth_port = 0\nlobby_port = 0\ncontrol_port = 0\n' > "$work/zq.conf"
"$zqserver" "$work/zq.conf" > "$work/servers" 2> "$work/zqserver.err" &
server=$!
for _ in $(seq 100); do grep -q '^control ' "$work/servers" && break; sleep 0.1; done
port=$(awk '/^control/ {split($2, a, ":"); print a[2]}' "$work/servers")
[ -n "$port" ] || { echo "zqserver did not start"; cat "$work/zqserver.err"; exit 1; }
# script NAME LINES...: a script of its own in $work (its failure files beside it).
script() { local name=$1; shift; printf '%s\n' "$@" > "$work/$name.ui"; }
sed "s#OUT/#$work/#; s#CTL#$port#" "$here/shell_run_open.ui" > "$work/walk.ui"
run_timeout=180 run_shell --data "$work/data" --ui-script "$work/walk.ui"
python3 - "$work/opened.json" <<'PY' || exit 1
import json, sys
tree = json.load(open(sys.argv[1]))
assert tree['stack'][-1] == 'CreditsViewController', tree['stack']
PY
"$zqserver" ctl "$port" start lobby || { echo "the script's run did not stop the lobby"; exit 1; }
# Failures: exit 1, the line and what failed.
fails() { # NAME WANT: the script NAME fails at its second line with WANT
  local status=0
  timeout 180 "$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/$1.ui" \
    > "$work/$1.out" 2> "$work/$1.err" || status=$?
  grep -qF "$work/$1.ui:2: $2" "$work/$1.err" && [ "$status" -eq 1 ] ||
    { echo "$1: exit $status, not 1 with '$2'"; cat "$work/$1.err"; exit 1; }
}
script failing "wait screen MainMenuViewController within 120" "run tools/zqserver/zqserver ctl $port \"stop moon\""
fails failing "run tools/zqserver/zqserver ctl $port \"stop moon\": it exited 1: zqserver ctl: 'stop' takes one of lobby, auth, http, store"
script missing "wait screen MainMenuViewController within 120" "run tools/no-such-program"
fails missing "run tools/no-such-program: no program at $(cd "$(dirname "$zqserver")/../.." && pwd)/tools/no-such-program"
script unknown "wait screen MainMenuViewController within 120" "open NoSuchViewController Credits"
fails unknown "open NoSuchViewController Credits: no class NoSuchViewController"
script nonib "wait screen MainMenuViewController within 120" "open CreditsViewController NoSuchNib"
fails nonib "open CreditsViewController NoSuchNib: no nib NoSuchNib.kqx in the interface bundle"
echo "shell run open: ok"

#!/usr/bin/env bash
# zqserver's control port against a running zqserver (free ports): each line's answer and exit
# status, the servers stopped and started again on their ports (zqcli's login fails, then
# works), the content server's fault at a publisher file, the sign-in provider's server error,
# the store's outcome and ledger, the auth
# server's account names; and zqcli's content put-file into a user slot.
set -uo pipefail
server=$1 cli=$2
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$dir"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
mkdir "$dir/shop"
printf '<StoreInfo><a name="_productId" value="sample.one"/></StoreInfo>\n' > "$dir/shop/StoreInfo.kqx"
printf 'auth_port = 0\nlobby_port = 0\ncontrol_port = 0\ncontent_dir = %s\n' "$dir/shop" > "$dir/zq.conf"
"$server" "$dir/zq.conf" > "$dir/ports" 2> "$dir/server.err" &
pid=$!
for _ in $(seq 100); do grep -q '^control ' "$dir/ports" && break; sleep 0.05; done
grep -q '^control 127.0.0.1:[0-9]*$' "$dir/ports" || { echo "no control line"; cat "$dir/ports" "$dir/server.err"; exit 1; }
port=$(awk '/^control/ {split($2, a, ":"); print a[2]}' "$dir/ports")
auth=$(awk '/^auth/{print $2}' "$dir/ports")
lobby=$(awk '/^lobby/{print $2}' "$dir/ports")
store=$(awk '/^store/{print $2}' "$dir/ports")
cli() { echo pw | timeout 30 "$cli" --auth "$auth" --lobby "$lobby" "$@"; }
# ctl WANT-STATUS WANT-OUTPUT WANT-ERROR LINE...: one line's answer.
ctl() {
  local want=$1 out=$2 err=$3 status=0
  shift 3
  timeout 30 "$server" ctl "$port" "$@" > "$dir/out" 2> "$dir/err" || status=$?
  if [ "$status" -ne "$want" ] || [ "$(cat "$dir/out")" != "$out" ] || [ "$(cat "$dir/err")" != "$err" ]; then
    fail "ctl '$*': exit $status, out '$(cat "$dir/out")', err '$(cat "$dir/err")' (want $want, '$out', '$err')"
  fi
}
commands="stop|start lobby|auth|http|store, fault lobby NAME, fault http PATH NAME, fault provider server-error|none, store outcome purchased|failed|held, store ledger, accounts"
ctl 1 "" "zqserver ctl: unknown command 'launch'; the commands: $commands" launch rockets
ctl 1 "" "zqserver ctl: an empty line; the commands: $commands" ""
ctl 1 "" "zqserver ctl: 'stop' takes one of lobby, auth, http, store" stop moon
ctl 1 "" "zqserver ctl: 'start' takes one of lobby, auth, http, store" start
ctl 1 "" "zqserver ctl: the lobby server is running already" start lobby
ctl 1 "" "zqserver ctl: no client is connected to the lobby" fault lobby close
ctl 1 "" "zqserver ctl: no client is logged in to the lobby" fault lobby size-max
ctl 1 "" "zqserver ctl: 'fault' takes lobby NAME, http PATH NAME or provider server-error|none" fault disk full
ctl 1 "" "zqserver ctl: 'fault provider' takes server-error or none" fault provider slow
ctl 1 "" "zqserver ctl: 'nowhere' is neither a path (starting with '/') nor a publisher file's name" fault http nowhere damaged
ctl 1 "" "zqserver ctl: 'store' takes outcome purchased|failed|held, or ledger" store outcome maybe
ctl 1 "" "zqserver ctl: 'store' takes outcome purchased|failed|held, or ledger" store ledger all
ctl 1 "" "zqserver ctl: 'accounts' takes nothing" accounts all
ctl 1 "" "zqserver ctl: the line holds a control character" "$(printf 'stop\tlobby\x01')"
ctl 0 "" "" accounts
# The account names, sorted.
cli create Zed > /dev/null && cli create Amy > /dev/null || fail "zqcli create failed"
ctl 0 "Amy
Zed" "" accounts
# The lobby and the auth server off and on again on their ports.
ctl 0 "" "" stop lobby
ctl 1 "" "zqserver ctl: the lobby server is not running" stop lobby
cli content list Amy 3 > /dev/null 2>&1 && fail "a lobby request went through with the lobby stopped"
ctl 0 "" "" start lobby
cli content list Amy 3 | grep -q " StoreInfo.kqx " || fail "the restarted lobby does not list the catalogue"
ctl 0 "" "" stop auth
cli login Amy > /dev/null 2>&1 && fail "a login went through with the auth server stopped"
ctl 0 "" "" "start auth"
[ "$(cli login Amy)" = "logged in as Amy" ] || fail "no login after the auth server's restart"
# The content server's answer at a publisher file: damaged, then as it is again.
id=$(cli content list Amy 3 | awk '$2 == "StoreInfo.kqx" {print $1}')
cli content get Amy "$id" | cmp -s - "$dir/shop/StoreInfo.kqx" || fail "the catalogue does not download whole"
ctl 0 "" "" fault http StoreInfo.kqx server-error
cli content get Amy "$id" > /dev/null 2>&1 && fail "a download went through its server error"
ctl 0 "" "" fault http StoreInfo.kqx none
cli content get Amy "$id" | cmp -s - "$dir/shop/StoreInfo.kqx" || fail "the fault was not lifted"
ctl 0 "" "" stop http
cli content get Amy "$id" > /dev/null 2>&1 && fail "a download went through with the content server stopped"
ctl 0 "" "" start http
cli content get Amy "$id" | cmp -s - "$dir/shop/StoreInfo.kqx" || fail "no download after the content server's restart"
# The sign-in provider's answers: 500 to every request while its fault is on, as before after.
provider=$(awk '/^provider/{print $2}' "$dir/ports")
asked() {
  python3 - "$provider" <<'PY'
import sys, urllib.error, urllib.request
try:
    print(urllib.request.urlopen('http://%s/oauth/authorize' % sys.argv[1], timeout=10).status)
except urllib.error.HTTPError as e:
    print(e.code)
except OSError:
    print('unreachable')
PY
}
before=$(asked)
ctl 0 "" "" fault provider server-error
[ "$(asked)" = 500 ] && [ "$(asked)" = 500 ] || fail "the provider's fault did not answer 500 twice"
ctl 0 "" "" fault provider none
[ "$(asked)" = "$before" ] && [ "$before" != 500 ] || fail "the provider answers $(asked) after its fault, $before before"
# The store's outcome of the next payments; the store off and on.
pay() {
  python3 - "$store" <<'PY'
import json, sys, urllib.request
request = urllib.request.Request('http://%s/payments' % sys.argv[1], method='POST',
                                 data=json.dumps({'device': 'd', 'product': 'sample.one'}).encode())
try:
    print(json.load(urllib.request.urlopen(request, timeout=10))['transaction']['state'])
except OSError:
    print('unreachable')
PY
}
[ "$(pay)" = purchased ] || fail "the default outcome is not purchased"
for outcome in failed:failed held:purchasing purchased:purchased; do
  ctl 0 "" "" store outcome "${outcome%%:*}"
  [ "$(pay)" = "${outcome#*:}" ] || fail "store outcome ${outcome%%:*}: not ${outcome#*:}"
done
ctl 0 "" "" stop store
[ "$(pay)" = unreachable ] || fail "the stopped store answered"
ctl 0 "" "" start store
[ "$(pay)" = purchased ] || fail "no payment after the store's restart"
# The store's ledger: each payment in order, kept over the restart.
ctl 0 "payment T1 sample.one purchased
payment T2 sample.one failed
payment T3 sample.one purchasing
payment T4 sample.one purchased
payment T5 sample.one purchased" "" store ledger
# zqcli content put-file: the file into the named account's slot (then that slot's file deletes).
head -c 3000 /dev/urandom > "$dir/avatarHeadShot.png"
cli content delete Amy 0 > /dev/null 2>&1 && fail "an empty slot was deleted"
[ "$(cli content put-file Amy 0 "$dir/avatarHeadShot.png")" = "content put-file: done" ] || fail "put-file failed"
[ "$(cli content delete Amy 0)" = "content delete: done" ] || fail "the uploaded slot does not delete"
cli content put-file Amy 0 "$dir/none.png" 2> "$dir/err" && fail "a missing file was uploaded"
grep -q "none.png: cannot be read: No such file or directory" "$dir/err" || fail "missing file: '$(cat "$dir/err")'"
: > "$dir/empty.png"
cli content put-file Amy 0 "$dir/empty.png" 2> "$dir/err" && fail "an empty file was uploaded"
grep -q "empty.png: is empty: nothing to upload" "$dir/err" || fail "empty file: '$(cat "$dir/err")'"
# Nothing listens: one clear line, exit 1; a bad command line: exit 2.
kill "$pid"; wait "$pid" 2>/dev/null; pid=
status=0
"$server" ctl "$port" accounts 2> "$dir/err" || status=$?
[ "$status" -eq 1 ] && grep -q "cannot reach 127.0.0.1:$port: Connection refused (is zqserver running with control_port?)" "$dir/err" ||
  fail "no server: exit $status, '$(cat "$dir/err")'"
for args in "" "ctl" "ctl 99999 accounts" "ctl $port"; do
  status=0
  "$server" $args > /dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "zqserver $args: exit $status, not 2"
done
"$server" --help | grep -q "^zqserver ctl PORT LINE sends LINE to the control port" || fail "--help lacks ctl"
[ "$failed" -eq 0 ] && echo "control: ok"

#!/usr/bin/env bash
# The README's by-hand run: zqserver on free ports, then create, login, a wrong password and
# a key archive round trip through zqcli; then a login typed at a terminal, which must not
# echo the password.
set -euo pipefail
server=$1 cli=$2 readme=$3
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf 'auth_port = 0\nlobby_port = 0\n' > "$dir/server.conf"
"$server" "$dir/server.conf" > "$dir/ports" 2> "$dir/server.err" &
pid=$!
for _ in $(seq 100); do grep -q '^lobby' "$dir/ports" && break; sleep 0.05; done
auth=$(awk '/^auth/{print $2}' "$dir/ports")
lobby=$(awk '/^lobby/{print $2}' "$dir/ports")
run() { local pw=$1; shift; echo "$pw" | timeout 30 "$cli" --auth "$auth" --lobby "$lobby" "$@"; }
[ "$(run pw create PlayerOne)" = "created PlayerOne" ]
[ "$(run pw login playerone)" = "logged in as playerone" ]
if run bad login PlayerOne 2> "$dir/err"; then echo "a wrong password logged in"; exit 1; fi
grep -q "error 716 (wrong password)" "$dir/err"
if run pw create PlayerOne 2> "$dir/err"; then echo "a held name was created again"; exit 1; fi
grep -q "error 702 (the name is taken)" "$dir/err"
if run pw login NoSuchPlayer 2> "$dir/err"; then echo "an unknown name logged in"; exit 1; fi
grep -q "error 701 (no such account)" "$dir/err"
[ "$(run pw keyarchive put PlayerOne 7 -42)" = "stored 7 = -42" ]
[ "$(run pw keyarchive get PlayerOne 7)" = "7 = -42" ]
# The services: storage, stats, content, mail and a bandwidth test.
[ "$(run pw storage put PlayerOne notes.txt hello)" = "storage put: done" ]
[ "$(run pw storage get PlayerOne notes.txt)" = "hello" ]
[ "$(run pw stats write PlayerOne 7 500)" = "stats write: done" ]
run pw stats top PlayerOne 7 | grep -q "^1 PlayerOne 500$" # rows carry their accounts' names
run pw content list PlayerOne 3 | grep -q " StoreInfo.kqx 13$"
id=$(run pw content list PlayerOne 3 | awk '{print $1}')
[ "$(run pw content get PlayerOne "$id")" = "<StoreInfo/>" ]
[ "$(run pw content put PlayerOne 2 text)" = "content put: done" ]
[ "$(run pw content delete PlayerOne 2)" = "content delete: done" ]
[ "$(run pw mail send PlayerOne PlayerOne hi)" = "mail send: done" ]
run pw mail list PlayerOne | grep -q " from player"
run pw bandwidth PlayerOne 1 | grep -q "^upload [0-9]* kbit/s download [0-9]* kbit/s$"
# Exit status: 2 for a bad command line or no password, 1 for a failure, each with its line.
status() { local want=$1 text=$2; shift 2; local got=0
  "$@" > /dev/null 2> "$dir/err" || got=$?
  if [ "$got" -ne "$want" ] || ! grep -qF -- "$text" "$dir/err"; then
    echo "$*: exit $got, '$(cat "$dir/err")' (want $want, '$text')"; exit 1; fi; }
status 2 "usage: zqcli" "$cli" login
# --help is an answer on standard output; a mistake is its line and its command's usage.
[ "$("$cli" --help 2>&1 >/dev/null)" = "" ] && "$cli" --help | grep -q "^  keyarchive put NAME KEY VALUE$"
"$cli" login --help > /dev/null
# The README lists every command as --help does.
"$cli" --help | grep '^  ' | while read -r form; do
  grep -q "^    $form " "$readme" || { echo "the README lacks '$form'"; exit 1; }
done
mistake() { local want=$1; shift; local got=0
  "$cli" "$@" > /dev/null 2> "$dir/err" < /dev/null || got=$?
  if [ "$got" -ne 2 ] || [ "$(cat "$dir/err")" != "$(printf "$want")" ]; then
    echo "zqcli $*: exit $got, '$(cat "$dir/err")' (want 2, '$(printf "$want")')"; exit 1; fi; }
mistake "zqcli: keyarchive get takes NAME KEY\nusage: zqcli [--auth HOST:PORT] [--lobby HOST:PORT] keyarchive get NAME KEY" \
  keyarchive get PlayerOne
mistake "zqcli: unknown option '--lobbby'\nusage: zqcli [--auth HOST:PORT] [--lobby HOST:PORT] COMMAND ('zqcli --help' lists the commands)" \
  --lobbby 127.0.0.1:1 login PlayerOne
mistake "zqcli: unknown command 'logn'\nusage: zqcli [--auth HOST:PORT] [--lobby HOST:PORT] COMMAND ('zqcli --help' lists the commands)" \
  logn PlayerOne
status 2 "slot '70000' is not a number" bash -c "echo pw | '$cli' --auth $auth --lobby $lobby content delete PlayerOne 70000"
status 2 "no password on standard input" "$cli" --auth "$auth" login PlayerOne < /dev/null
status 2 "key '70000' is not a number from 0 to 65535" "$cli" keyarchive get PlayerOne 70000 < /dev/null
status 2 "--lobby '1.2.3:4' is not HOST:PORT" "$cli" --lobby 1.2.3:4 login PlayerOne < /dev/null
status 1 "login at 127.0.0.1:1 failed: error 109 (no connection to the server)" \
  bash -c "echo pw | '$cli' --auth 127.0.0.1:1 login PlayerOne"
status 1 "lobby at 127.0.0.1:1: the connection failed" \
  bash -c "echo pw | '$cli' --auth $auth --lobby 127.0.0.1:1 keyarchive get PlayerOne 7"
if command -v script > /dev/null; then
  [ "$(run tty-secret-42 create TtyUser)" = "created TtyUser" ]
  (sleep 0.5; printf 'tty-secret-42\n') |
    timeout 30 script -q -e -c "'$cli' --auth $auth login TtyUser" /dev/null > "$dir/tty" 2>&1
  grep -q "logged in as TtyUser" "$dir/tty"
  if grep -q "tty-secret-42" "$dir/tty"; then echo "the terminal echoed the password"; exit 1; fi
fi
if [ -s "$dir/server.err" ]; then cat "$dir/server.err"; exit 1; fi
echo "by hand: ok"

#!/usr/bin/env bash
# zqserver refuses a bad config with exit 1 and one line naming the file and the line.
set -euo pipefail
server=$1 readme=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
check() { # config text, expected message
  printf "$1" > "$dir/c.conf"
  status=0
  (cd "$dir" && timeout 30 "$server" c.conf) > /dev/null 2> "$dir/err" || status=$?
  if [ "$status" -ne 1 ] || [ "$(cat "$dir/err")" != "$2" ]; then
    echo "config '$1': exit $status, '$(cat "$dir/err")' (want 1, '$2')"
    failed=1
  fi
}
check 'auth_port = 70000\n' "zqserver: c.conf:1: 'auth_port = 70000' is not 'key = value' with a valid value"
check '# ports\n\nspeed = 3\n' "zqserver: c.conf:3: unknown key 'speed'"
check 'lobby_port\n' "zqserver: c.conf:1: 'lobby_port' is not 'key = value' with a valid value"
check 'encrypted = yes\n' "zqserver: c.conf:1: 'encrypted = yes' is not 'key = value' with a valid value"
check 'auth_port = 1\nauth_port = 2\n' "zqserver: c.conf:2: 'auth_port' is given twice (first on line 1)"
check 'auth_port = 5000\n# x\nlobby_port = 5000\n' "zqserver: c.conf:3: auth_port and lobby_port are both 5000"
check 'auth_port = 3075\n' "zqserver: c.conf:1: auth_port and lobby_port are both 3075"
check 'content_dir = /nonexistent/store\n' "zqserver: c.conf:1: content_dir '/nonexistent/store' is not a folder"
# --help is an answer on standard output; a command-line mistake is its line and the usage.
status=0
"$server" --help > "$dir/out" 2> "$dir/err" || status=$?
if [ "$status" -ne 0 ] || [ -s "$dir/err" ] || ! grep -q "^  auth_port  = N            default 3074" "$dir/out"; then
  echo "--help: exit $status, '$(cat "$dir/err")', '$(head -1 "$dir/out")'"
  failed=1
fi
# The README gives each key and its default as --help does.
for key in auth_port lobby_port encrypted; do
  default=$(grep "^  $key " "$dir/out" | sed 's/.*default \([^:;]*\).*/\1/')
  if ! grep -q "^    $key .*default $default" "$readme"; then
    echo "the README lacks $key with its default '$default'"
    failed=1
  fi
done
usage="usage: zqserver CONFIG ('zqserver --help' lists the keys)"
for args in "" "-x" "a b"; do
  status=0
  timeout 30 "$server" $args > /dev/null 2> "$dir/err" || status=$?
  if [ "$status" -ne 2 ] || [ "$(wc -l < "$dir/err")" -ne 2 ] || [ "$(tail -1 "$dir/err")" != "$usage" ]; then
    echo "zqserver $args: exit $status, '$(cat "$dir/err")' (want 2, a line and '$usage')"
    failed=1
  fi
done
status=0
timeout 30 "$server" "$dir/none.conf" > /dev/null 2> "$dir/err" || status=$?
if [ "$status" -ne 1 ] || [ "$(cat "$dir/err")" != "zqserver: $dir/none.conf: cannot open the config file: No such file or directory" ]; then
  echo "a missing config: exit $status, '$(cat "$dir/err")'"
  failed=1
fi
mkdir "$dir/d"
status=0
timeout 30 "$server" "$dir/d" > /dev/null 2> "$dir/err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "d: is a directory, not a config file" "$dir/err"; then
  echo "a directory as the config: exit $status, '$(cat "$dir/err")'"
  failed=1
fi
# A port another program holds: the line says which server and why. The holder's ports, and
# the one meant to be free beside them, are found by trying (other tests listen beside this
# one), and a loaded machine gets time to start the holder.
answer() { # config text -> the server's exit status and its error line in $dir/err
  printf "$1" > "$dir/c.conf"
  status=0
  (cd "$dir" && timeout 30 "$server" c.conf) > /dev/null 2> "$dir/err" || status=$?
}
held=0
for try in 1 2 3 4 5 6 7 8; do
  base=$((20000 + (RANDOM * 3 + $$ + try * 7919) % 40000))
  printf 'auth_port = %d\nlobby_port = %d\n' "$base" "$((base + 1))" > "$dir/a.conf"
  timeout 60 "$server" "$dir/a.conf" > "$dir/a.out" 2>&1 &
  holder=$!
  for _ in $(seq 200); do
    grep -q '^lobby ' "$dir/a.out" 2>/dev/null && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q '^lobby ' "$dir/a.out"; then
    answer "auth_port = $base\nlobby_port = $((base + 2))\n"
    first="$status|$(cat "$dir/err")"
    answer "auth_port = $((base + 2))\nlobby_port = $((base + 1))\n"
    second="$status|$(cat "$dir/err")"
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    # Another program on base + 2 makes another answer: try other ports.
    case "$first$second" in *":$((base + 2)) "*) continue ;; esac
    held=1
    want1="1|zqserver: cannot listen on 127.0.0.1:$base for the auth server: Address already in use"
    want2="1|zqserver: cannot listen on 127.0.0.1:$((base + 1)) for the lobby server: Address already in use"
    [ "$first" = "$want1" ] || { echo "port held: '$first' (want '$want1')"; failed=1; }
    [ "$second" = "$want2" ] || { echo "port held: '$second' (want '$want2')"; failed=1; }
    break
  fi
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
done
if [ "$held" -eq 0 ]; then
  echo "no holder started on free ports in 8 tries: $(cat "$dir/a.out")"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "config errors: ok"

#!/usr/bin/env bash
# zqserver refuses a bad config with exit 1 and one line naming the file and the line.
set -euo pipefail
server=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
check() { # config text, expected message
  printf "$1" > "$dir/c.conf"
  status=0
  (cd "$dir" && timeout 5 "$server" c.conf) > /dev/null 2> "$dir/err" || status=$?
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
mkdir "$dir/d"
status=0
timeout 5 "$server" "$dir/d" > /dev/null 2> "$dir/err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q "d: is a directory, not a config file" "$dir/err"; then
  echo "a directory as the config: exit $status, '$(cat "$dir/err")'"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "config errors: ok"

#!/usr/bin/env bash
# Every program of the tree: --help (and -h) is its usage on standard output with exit 0; an
# unknown option is one line naming the program, then a usage line, on standard error, exit 2.
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
for program in "$@"; do
  name=$(basename "$program")
  for help in --help -h; do
    status=0
    timeout 10 "$program" "$help" > "$dir/out" 2> "$dir/err" || status=$?
    if [ "$status" -ne 0 ] || [ -s "$dir/err" ] || ! head -1 "$dir/out" | grep -q '^usage: '; then
      echo "$name $help: exit $status, stdout '$(head -c 200 "$dir/out")', stderr '$(head -c 200 "$dir/err")'"
      failed=1
    fi
  done
  status=0
  timeout 10 "$program" --no-such-option > "$dir/out" 2> "$dir/err" || status=$?
  if [ "$status" -ne 2 ] || [ -s "$dir/out" ] || ! sed -n 1p "$dir/err" | grep -q "^$name: " ||
    ! sed -n 2p "$dir/err" | grep -q '^usage: ' || grep -q 'without its value' "$dir/err"; then
    echo "$name --no-such-option: exit $status, stderr '$(head -c 300 "$dir/err")'"
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "help: ok"

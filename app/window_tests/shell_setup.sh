# Sourced by the shell window tests (after `set -uo pipefail`, with the program and the
# optional data folder as their arguments): $tunelark, $data, $here (this folder) and $work, a
# scratch folder removed on exit holding a copy of the data folder (when given) as $work/data.
tunelark=$1
data=${2-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$data" ]; then
  cp -r "$data" "$work/data" || exit 1
fi
# fresh_store: the copy as a first run meets it (no save store, no defaults).
fresh_store() { rm -rf "$work/data/Documents"/* "$work/data/Library"/*; }

# run_shell ARGS...: one run of tunelark --window --shell --mute --virtual-time ARGS (under
# `timeout $run_timeout` when set), its output in $work/out, its errors in $work/err and shown;
# an exit other than 0 ends the test with the output.
run_shell() {
  timeout "${run_timeout:-0}" "$tunelark" --window --shell --mute --virtual-time "$@" > "$work/out" 2> "$work/err"
  local status=$?
  cat "$work/err"
  [ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/out"; exit 1; }
}

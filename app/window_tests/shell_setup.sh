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

# start_servers KEY: zqserver ($zqserver, over $work/zq.conf) and zq-discovery-server
# ($discovery) on 127.0.0.1, both stopped on exit; waits for zqserver's KEY line and the
# discovery server, then names the discovery server in $work/servers, the --servers file.
start_servers() {
  pids=()
  trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
  "$zqserver" "$work/zq.conf" > "$work/servers" 2> "$work/zqserver.err" & pids+=($!)
  "$discovery" 127.0.0.1 127.0.0.2 0 > "$work/discovery" 2>&1 & pids+=($!)
  for _ in $(seq 100); do
    grep -q "^$1 " "$work/servers" && grep -q '^READY ' "$work/discovery" && break
    sleep 0.1
  done
  grep -q "^$1 " "$work/servers" || { echo "zqserver did not start"; cat "$work/zqserver.err"; exit 1; }
  local port
  port=$(awk '/^READY/ {print $2}' "$work/discovery")
  [ -n "$port" ] || { echo "zq-discovery-server did not start"; cat "$work/discovery"; exit 1; }
  echo "discovery 127.0.0.1:$port" >> "$work/servers"
}
# server KEY: the address zqserver printed on its KEY line; control_port: its control port.
server() { awk -v k="$1" '$1 == k {print $2}' "$work/servers"; }
control_port() { server control | cut -d: -f2; }

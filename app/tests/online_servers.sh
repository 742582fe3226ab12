# Sourced by the online scripts, after they set zqserver and discovery: a work folder removed
# at exit with the servers it started, zqserver and zq-discovery-server on 127.0.0.1 (free
# ports), and the checks every tunelark online run shares.
work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap finish EXIT

# start_servers SERVICE: zqserver on $work/zq.conf and the discovery server, waited for until
# zqserver lists SERVICE ("lobby", "store", ...) and discovery is ready; the discovery address
# is added to $work/servers, the list tunelark reads.
start_servers() {
  local service=$1 port
  "$zqserver" "$work/zq.conf" > "$work/servers" 2> "$work/zqserver.err" & pids+=($!)
  "$discovery" 127.0.0.1 127.0.0.2 0 > "$work/discovery" 2>&1 & pids+=($!)
  for _ in $(seq 100); do
    grep -q "^$service " "$work/servers" && grep -q '^READY ' "$work/discovery" && break
    sleep 0.1
  done
  grep -q "^$service " "$work/servers" || { echo "zqserver did not start"; cat "$work/zqserver.err"; exit 1; }
  port=$(awk '/^READY/ {print $2}' "$work/discovery")
  [ -n "$port" ] || { echo "zq-discovery-server did not start"; cat "$work/discovery"; exit 1; }
  echo "discovery 127.0.0.1:$port" >> "$work/servers"
}

# check_run STATUS: shows the run's output ($work/out); fails unless tunelark exited 0 and
# every line it printed is JSON.
check_run() {
  local status=$1 bad
  cat "$work/out"
  [ "$status" -eq 0 ] || { echo "tunelark online exited $status"; cat "$work/err"; exit 1; }
  bad=$(grep -cv '^{.*}$' "$work/out")
  [ "$bad" -eq 0 ] || { echo "$bad lines are not JSON"; exit 1; }
}

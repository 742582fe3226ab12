#!/usr/bin/env bash
# xvfb-test.sh "SERVER-ARGS" COMMAND...: runs COMMAND on an Xvfb server of its own and exits
# with COMMAND's status. The server picks a free display itself (-displayfd) and says which
# once it accepts clients, so any number of these run side by side without racing for one
# (xvfb-run -a picks its number before it starts the server, unlocked).
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: xvfb-test.sh \"SERVER-ARGS\" COMMAND..." >&2
  exit 2
fi
read -r -a server_args <<<"$1"
shift
said=$(mktemp)
server=
child=
stop() {
  if [ -n "$child" ]; then kill "$child" 2>/dev/null; fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -f "$said" "$said.log"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
Xvfb -displayfd 3 "${server_args[@]}" 3>"$said" >/dev/null 2>"$said.log" &
server=$!
# The number comes with a newline once the server is up; 30 s is long even under a sanitizer.
for _ in $(seq 600); do
  if [ "$(wc -l <"$said")" -ge 1 ]; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.05
done
display=$(head -n 1 "$said")
if ! [[ $display =~ ^[0-9]+$ ]]; then
  echo "xvfb-test.sh: Xvfb did not start (its output follows)" >&2
  cat "$said.log" >&2
  exit 1
fi
# In the background so that a TERM (a time-out) ends both it and the server at once.
DISPLAY=:$display "$@" &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"

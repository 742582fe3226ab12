#!/bin/bash
# zq-fake-igd: READY on a port of the system's choosing, a search answered with a LOCATION on
# its own address, an exit on SIGTERM, and clear errors for bad options.
set -u
bin=$1
out=$(mktemp)
trap 'rm -f "$out"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null' EXIT
"$bin" --ssdp-port 0 --fault collision >/dev/null 2>"$out" && { echo "unknown fault accepted"; exit 1; }
grep -q "unknown fault: collision" "$out" || { echo "no error for an unknown fault"; exit 1; }
"$bin" --ssdp-port 70000 2>"$out" && { echo "bad port accepted"; exit 1; }
grep -q "not a port: 70000" "$out" || { echo "no error for a bad port"; exit 1; }
coproc IGD { exec "$bin" --ssdp-port 0 --mapping 4000=192.0.2.77; }
pid=$IGD_PID
read -r -t 10 ready port <&"${IGD[0]}" || { echo "no READY line"; exit 1; }
[ "$ready" = READY ] && [ "$port" -gt 0 ] || { echo "bad READY line: $ready $port"; exit 1; }
answer=$(python3 - "$port" <<'PY'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(5)
s.sendto(b"M-SEARCH * HTTP/1.1\r\nMX: 1\r\nST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n\r\n", ("127.0.0.1", int(sys.argv[1])))
print(s.recv(2048).decode().replace("\r\n", "|"))
PY
)
case "$answer" in
  "HTTP/1.1 200 OK|"*"LOCATION: http://127.0.0.1:"*"/rootDesc.xml|"*) ;;
  *) echo "bad search answer: $answer"; exit 1 ;;
esac
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "still running after SIGTERM"; exit 1; }
pid=
echo "fake igd: ok"

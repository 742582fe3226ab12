#!/usr/bin/env bash
# tunelark --window --shell --message-log on a fresh store: the walk Profile -> Outfits -> Torso
# and back writes each message the screens post as a JSON line, in order: the hub's instrument
# attach with its bone name as text, the outfits' way in, the torso's way in, the leave message
# and the torso's way out; the piece list shows the male tops in byte order.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
sed "s#OUT/#$work/#" "$here/avatar_messages.ui" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" "$tunelark" --window --shell --mute --virtual-time --data "$work/data" \
  --ui-script "$work/walk.ui" --message-log "$work/messages.jsonl" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/err" "$work/out"; exit 1; }
python3 - "$work" <<'PY' || { cat "$work/err"; exit 1; }
import json, sys
work = sys.argv[1]
lines = [json.loads(l) for l in open(work + '/messages.jsonl') if l.strip()]
seen = [(m['type'], m['subtype'], m['data']) for m in lines]
for m in lines:
    assert set(m) == {'type', 'subtype', 'data'}, m
def at(message, after=-1):
    for i in range(after + 1, len(seen)):
        if seen[i] == message:
            return i
    raise AssertionError('%s not logged after line %d: %s' % (message, after + 1, seen))
bone = at((30, 16, 'Bone_Guitar_Body'))
outfits = at((30, 4, 1), bone)
torso_in = at((30, 4, 3), outfits)
leave = at((30, 21, 0), torso_in)
at((30, 4, 12), leave)
def texts(node, out):
    if not node['hidden']:
        v = node.get('values', {})
        if 'piece' in v:
            out.append(v['piece'])
        for c in node.get('children', []):
            texts(c, out)
    return out
pieces = texts(json.load(open(work + '/pieces.json'))['window'], [])
assert pieces[:2] == sorted(pieces[:2]), pieces
PY

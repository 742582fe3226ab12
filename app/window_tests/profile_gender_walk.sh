#!/usr/bin/env bash
# The gender walk (content/scripts/profile-gender.ui, then profile-gender-again.ui after a
# restart) on a fresh copy of the data folder: a new
# player (female) switched to male in Body -> Gender shows the male head shapes and takes a male
# top; Gender -> female covers the screen (the activity indicator over it 1.2 s after the press,
# gone 2.5 s after), then lists the female head shapes (numbered 1, 2, 3 ..., each the index of
# its piece in the whole list); Gender -> male again wears the male outfit of before: the torso
# list shows that top checked, and the store keeps it in the male outfit, the female one beside
# it. Each switch posted its save, the gender, the animation reload and the idle, in that order
# (the message log). After the restart the player is male again, the top worn (the launch built
# the default, female one). The pictures, dumps and the store's dump stay in ARTIFACTS.
set -uo pipefail
script=$3 again=$4 artifacts=$5
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$artifacts"
mkdir -p "$artifacts" "$work/config"
fresh_store
sed "s#OUT/#$artifacts/#" "$script" > "$work/walk.ui"
sed "s#OUT/#$artifacts/#" "$again" > "$work/again.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/walk.ui" \
  --message-log "$artifacts/messages.jsonl"
"$tunelark" savestore dump "$work/data" > "$artifacts/store.jsonl" || { echo "no store dump"; exit 1; }
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/again.ui"
python3 - "$artifacts" "$here" <<'PY' || exit 1
import json, sys
out = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from walk_checks import dump_views
TOP, TOP_NAME = 'Plain Vest', 'AvatarPieces.vestM'  # the sample data's male top
def shown(name):
    return dump_views('%s/%s.json' % (out, name))
def heads(name):
    return [(n['shows']['headShapeNo'], n['shows']['labelNo']) for n in shown(name)
            if n['class'] == 'AvatarHeadShapePaletteButton' and n['label'] != 'headShapePaletteButton']
def tops(name):
    return {n['shows']['piece']: n['shows']['checked'] for n in shown(name) if n['class'] == 'AvatarPieceCell'}
def covered(name):
    return [n for n in shown(name) if n['class'] == 'ActivityIndicator']
# Each switch: the save before it, the gender, the animation set, the idle; three switches.
messages = [(m['type'], m['subtype'], m['data']) for m in (json.loads(l) for l in open(out + '/messages.jsonl') if l.strip())]
switches = [i for i, m in enumerate(messages) if m[:2] == (30, 10)]
assert [messages[i][2] for i in switches] == [0, 1, 0], 'the gender messages: %s' % [messages[i] for i in switches]
for i in switches:
    assert messages[i - 1] == (30, 0, 0) and messages[i + 1:i + 3] == [(30, 9, 0), (30, 7, 39)], \
        'the switch at %d: %s' % (i, messages[i - 1:i + 3])
# The head shapes of each gender: numbered from 1, each the index of its piece in the whole list.
male, female = heads('01-male-heads'), heads('05-female-heads')
for who, board in (('male', male), ('female', female)):
    assert board and [label for _, label in board] == list(range(1, len(board) + 1)), '%s board %s' % (who, board)
assert male == [(0, 1), (1, 2)] and female == [(2, 1), (3, 2), (4, 3)], 'male %s, female %s' % (male, female)
# Covered inside the 1.5 s after "GenderSelected", not after.
assert covered('03-covered'), 'the switch to female did not cover the screen'
assert not covered('04-uncovered'), 'the screen is still covered 2.5 s after the press'
# The male top before and after the switch there and back, alone checked.
for name in ('02-male-top', '06-male-again', '07-torso-again'):
    t = tops(name)
    assert [p for p, checked in t.items() if checked] == [TOP], '%s: the tops %s' % (name, t)
# The store: the male outfit with the top, the female one beside it, the player male.
rows = [json.loads(l) for l in open(out + '/store.jsonl') if l.strip()]
settings = [r for r in rows if r['entity'] == 'AvatarSettings']
assert len(settings) == 1 and settings[0]['gender'] == 0, settings
worn = {g: [r['name'] for r in rows if r['entity'] == 'ActiveAvatarPiece' and r['gender'] == g] for g in (0, 1)}
assert TOP_NAME in worn[0], 'the male outfit in the store: %s' % worn[0]
assert worn[1] and all(n.endswith('F') for n in worn[1]), 'the female outfit in the store: %s' % worn[1]
PY

#!/usr/bin/env bash
# The avatar walk (content/scripts/profile-avatar.ui, then profile-avatar-again.ui after a
# restart) on a fresh copy of the data folder, its album a folder of the test's own
# (XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs): a top with colour swatch 3, eye colour
# 2, the booth the first change inserted (next pose, random, a headshot crop confirmed, the
# pictures saved to the album), back to the hub. The message log holds {30, 0, 0} once (the
# hub's save); `tunelark savestore dump` holds the top with its colour index, the eye index
# and the booth's shot; avatarHeadShot.png (98 x 98) is avatarFullBody.png (164 x 402) at the
# saved corner, pixel for pixel; the album holds both pictures. After the restart the torso
# list shows the top checked with swatch 3 and the booth the saved shot. The pictures and
# dumps stay in ARTIFACTS.
set -uo pipefail
first=$3 again=$4 artifacts=$5
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$artifacts"
mkdir -p "$artifacts" "$work/config" "$work/album"
fresh_store
printf 'XDG_PICTURES_DIR="%s"\n' "$work/album" > "$work/config/user-dirs.dirs"
sed "s#OUT/#$artifacts/#" "$first" > "$work/first.ui"
sed "s#OUT/#$artifacts/#" "$again" > "$work/again.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/first.ui" \
  --message-log "$artifacts/messages.jsonl"
"$tunelark" savestore dump "$work/data" > "$artifacts/store.jsonl" || { echo "no store dump"; exit 1; }
cp "$work/data/Documents/avatarFullBody.png" "$work/data/Documents/avatarHeadShot.png" "$artifacts/" \
  || { echo "the booth wrote no pictures"; exit 1; }
mkdir -p "$artifacts/album"
cp "$work/album/Tunelark/"* "$artifacts/album/" 2>/dev/null
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/again.ui"
python3 - "$artifacts" "$here" <<'PY' || exit 1
import json, sys
out, here = sys.argv[1:3]
sys.path.insert(0, here)
from png_rows import png_rows
from walk_checks import dump_views
TOP, SWATCH, EYE = 'Band Tee', 3, 2
TOP_NAME = 'AvatarPieces.bandTeeF'  # the sample data's handle of that top
def nodes(name):
    return dump_views('%s/%s.json' % (out, name))
def labelled(name, label):
    hits = [n for n in nodes(name) if n['label'] == label]
    assert hits, '%s: no view labelled %s' % (name, label)
    return hits[0]
def pieces(name):
    return {n['shows']['piece']: n['shows'] for n in nodes(name) if n['class'] == 'AvatarPieceCell'}
messages = [json.loads(l) for l in open(out + '/messages.jsonl') if l.strip()]
saves = [m for m in messages if (m['type'], m['subtype'], m['data']) == (30, 0, 0)]
assert len(saves) == 1, '{30, 0, 0} posted %d times, not once' % len(saves)
# The walk's own screens: the top and its colour, the eyes, the booth's shot.
assert pieces('01-top')[TOP]['checked'], 'the top is not checked after its tap'
assert labelled('01-top', 'palette1ButtonClick')['shows']['colorIndex'] == SWATCH
assert labelled('02-eyes', 'eyeColorPaletteButton')['shows']['colorIndex'] == EYE
shot = {k: labelled('03-booth', k + 'Label')['text'] for k in ('pose', 'camera', 'bg')}
# The store.
rows = [json.loads(l) for l in open(out + '/store.jsonl') if l.strip()]
settings = [r for r in rows if r['entity'] == 'AvatarSettings']
assert len(settings) == 1, settings
s = settings[0]
gender = s['gender']
worn = [r for r in rows if r['entity'] == 'ActiveAvatarPiece' and r['gender'] == gender]
top = [r for r in worn if r['name'] == TOP_NAME]
assert len(top) == 1 and top[0]['firstPaletteIndex'] == SWATCH, 'the top in the store: %s (worn: %s)' % (top, worn)
eyes = [r for r in rows if r['entity'] == 'OptionalColorSetting' and r['gender'] == gender and r['type'] == 0]
assert len(eyes) == 1 and eyes[0]['colorIndex'] == EYE, 'the eye colour in the store: %s' % eyes
stored = {'pose': s['photoboothPoseNo'], 'camera': s['photoboothCameraNo'], 'bg': s['photoboothBGNo']}
assert {k: str(v) for k, v in stored.items()} == shot, 'the store\'s shot %s, the booth showed %s' % (stored, shot)
# The headshot is the full body's square at the saved corner.
fw, fh, full = png_rows(out + '/avatarFullBody.png')
hw, hh, head = png_rows(out + '/avatarHeadShot.png')
assert (fw, fh) == (164, 402) and (hw, hh) == (98, 98), ((fw, fh), (hw, hh))
x, y = s['photoboothHeadshotX'], s['photoboothHeadshotY']
assert 0 <= x <= fw - 98 and 0 <= y <= fh - 98, (x, y)
for row in range(98):
    assert head[row] == full[y + row][4 * x:4 * (x + 98)], 'headshot row %d is not the picture at (%d, %d)' % (row, x, y + row)
# The album holds both pictures as the booth made them.
for picture in ('avatarFullBody.png', 'avatarHeadShot.png'):
    try:
        kept = png_rows('%s/album/%s' % (out, picture))
    except OSError:
        raise AssertionError('the album has no %s' % picture)
    assert kept == png_rows('%s/%s' % (out, picture)), 'the album\'s %s is not the booth\'s' % picture
# After the restart: the torso list and the booth as the store has them.
again = pieces('05-torso-again')
assert again[TOP]['checked'] and [p for p, v in again.items() if v['checked']] == [TOP], \
    'after the restart the torso list shows %s' % again
assert labelled('05-torso-again', 'palette1ButtonClick')['shows']['colorIndex'] == SWATCH
shown = {k: labelled('06-booth-again', k + 'Label')['text'] for k in ('pose', 'camera', 'bg')}
assert shown == shot, 'after the restart the booth shows %s, not %s' % (shown, shot)
PY

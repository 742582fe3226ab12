#!/usr/bin/env bash
# tunelark --window --shell on a fresh store: Profile -> Photo Booth, next pose, random, a
# headshot cropped at (60, 100) of the picture and confirmed, back to the hub. The game's
# screenshot wrote avatarFullBody.png (164 x 402) into Documents; avatarHeadShot.png (98 x 98)
# is its part at the corner (11, 51), pixel for pixel. The changed shot is saved once the hub
# appears again: {30, 0, 0} in the message log once, after the booth's leave {30, 14} (the hub
# appeared before the booth had said it was leaving, and the save never came).
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
sed "s#OUT/#$work/#" "$here/photo_booth.ui" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/walk.ui" --message-log "$work/messages.jsonl"
python3 - "$work" "$here" <<'PY' || { cat "$work/err"; exit 1; }
import sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from png_rows import png_rows
def png(path):
    assert open(path, 'rb').read(8) == b'\x89PNG\r\n\x1a\n', path
    return png_rows(path)
fw, fh, full = png(work + '/data/Documents/avatarFullBody.png')
hw, hh, head = png(work + '/data/Documents/avatarHeadShot.png')
assert (fw, fh) == (164, 402), (fw, fh)
assert (hw, hh) == (98, 98), (hw, hh)
for y in range(98):
    assert head[y] == full[51 + y][11 * 4:(11 + 98) * 4], 'headshot row %d is not the picture at (11, %d)' % (y, 51 + y)
import json
seen = [(m['type'], m['subtype'], m['data']) for m in (json.loads(l) for l in open(work + '/messages.jsonl') if l.strip())]
saves = [i for i, m in enumerate(seen) if m == (30, 0, 0)]
assert len(saves) == 1, '{30, 0, 0} posted %d times, not once: %s' % (len(saves), seen)
assert (30, 14, 0) in seen[:saves[0]], 'the save came before the booth was left: %s' % seen
PY

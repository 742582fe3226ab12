#!/usr/bin/env bash
# tunelark --window --shell on a fresh store whose screenshot is refused (decision 464: the
# file written beside, Documents/.screenshot.kq-new, cannot be made, so no picture is written
# and "ScreenShotCaptured" still comes): Profile -> Photo Booth shows the placeholder in both
# picture views, the headshot button and confirm disabled, and no avatarFullBody.png is left.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
mkdir -p "$work/data/Documents/.screenshot.kq-new"
sed "s#OUT/#$work/#" "$here/photo_booth_refused.ui" > "$work/walk.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --ui-script "$work/walk.ui"
[ ! -e "$work/data/Documents/avatarFullBody.png" ] || { echo "a refused screenshot left avatarFullBody.png"; exit 1; }
python3 - "$work" "$here" <<'PY' || exit 1
import json, sys
work, here = sys.argv[1:3]
sys.path.insert(0, here)
from png_rows import png_rows
from pressed_buttons import shown_views
tree = json.load(open(work + '/booth.json'))
views = {n['label']: (n, f) for n, f, _ in shown_views(tree)}
# Confirm (in the crop bar, shown only while a crop is placed) is disabled.
def every(n):
    yield n
    for c in n['children']:
        yield from every(c)
confirm = [n for n in every(tree['window']) if n['label'] == 'confirm']
assert len(confirm) == 1 and not confirm[0]['enabled'], 'confirm: %s' % confirm
sw, sh, shot = png_rows(work + '/booth.png')
pw, ph, empty = png_rows(work + '/data/Data/Interface/PhotoBooth_EmptySnapshot.png')
# The headshot view (98 x 98) shows the placeholder as it is: its opaque pixels, +-8 a channel.
x0, y0 = [int(v) for v in views['headshotImageView'][1][:2]]
opaque = same = 0
for y in range(ph):
    for x in range(pw):
        p = empty[y][4 * x:4 * x + 4]
        if p[3] != 255:
            continue
        opaque += 1
        s = shot[y0 + y][4 * (x0 + x):4 * (x0 + x) + 3]
        same += all(abs(s[k] - p[k]) <= 8 for k in range(3))
assert opaque and same >= 0.95 * opaque, 'the headshot view: %d of %d placeholder pixels' % (same, opaque)
# The full-body view shows it stretched: the middle of the view has the placeholder's middle colour.
bx, by, bw, bh = [int(v) for v in views['bodyScreenShotImageView'][1]]
def mean(rows, x, y, w, h):
    px = [rows[j][4 * i:4 * i + 3] for j in range(y, y + h) for i in range(x, x + w)]
    return [sum(p[k] for p in px) / len(px) for k in range(3)]
got, want = mean(shot, bx + bw // 4, by + bh // 4, bw // 2, bh // 2), mean(empty, pw // 4, ph // 4, pw // 2, ph // 2)
assert all(abs(got[k] - want[k]) <= 24 for k in range(3)), 'the full-body view %s, the placeholder %s' % (got, want)
PY

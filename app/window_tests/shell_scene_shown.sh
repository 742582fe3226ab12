#!/usr/bin/env bash
# The shell draws the game's 3D scene under the kit: on a fresh copy of the data folder the
# main menu's pixels that no view of the kit covers show its venue (not the window's black),
# and the first song started through the play flow shows the stage beside the highway as the
# direct window play of that song does at the same song time.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
fresh_store
sed "s#OUT/#$work/#" "$here/shell_scene_shown.ui" > "$work/shown.ui"
run_timeout=300 run_shell --autoplay --seed 1 --data "$work/data" --ui-script "$work/shown.ui"
# The direct play of the same song (Open Strings, guitar, hard) at song time 3000 ms.
"$tunelark" --window --autoplay --mute --virtual-time --data "$work/data" --difficulty 2 --frames 560 \
  --screenshot "$work/direct.png" --at-frame 540 songIndex=0 instrument=0 > "$work/direct.out" 2>&1 \
  || { echo "the direct play failed"; cat "$work/direct.out"; exit 1; }
grep -q "song time 3000 ms" "$work/direct.out" || { echo "the direct frame is not at 3000 ms:"; cat "$work/direct.out"; exit 1; }
python3 - "$work" "$here" <<'PY' || exit 1
import json, sys
work = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from png_rows import png_rows

def picture(name):
    width, height, rows = png_rows('%s/%s' % (work, name))
    return width, height, lambda x, y: sum(rows[y][x * 4:x * 4 + 3]) / 3

# The menu: the pixels outside every shown view smaller than the window (the full-window
# containers are transparent), at least a quarter of them lit by the venue.
width, height, grey = picture('menu.png')
covered = [[False] * width for _ in range(height)]
def cover(node, ox, oy):
    if node['hidden']:
        return
    x, y, w, h = node['frame']
    x, y = ox + x, oy + y
    if (w, h) != (width, height):
        for row in range(max(0, int(y)), min(height, int(y + h))):
            for col in range(max(0, int(x)), min(width, int(x + w))):
                covered[row][col] = True
    for child in node.get('children', []):
        cover(child, x, y)
cover(json.load(open(work + '/menu.json'))['window'], 0, 0)
open_pixels = [(x, y) for y in range(height) for x in range(width) if not covered[y][x]]
assert len(open_pixels) > width * height // 10, 'only %d pixels outside the views' % len(open_pixels)
lit = sum(grey(x, y) > 8 for x, y in open_pixels) / len(open_pixels)
assert lit >= 0.25, 'the main menu shows black behind the kit: %.0f%% of the open pixels lit' % (lit * 100)

# The song: the strips beside the highway, below the HUD, against the direct play's.
def mean(name, box):
    _, _, grey = picture(name)
    x0, y0, x1, y1 = box
    values = [grey(x, y) for y in range(y0, y1) for x in range(x0, x1)]
    return sum(values) / len(values)
for side, box in (('left', (0, 170, 12, 400)), ('right', (306, 170, 320, 400))):
    shell, direct = mean('song.png', box), mean('direct.png', box)
    assert direct > 20, 'the direct play shows no stage on the %s (%.1f)' % (side, direct)
    assert abs(shell - direct) <= direct / 2, \
        'the song in the shell shows %.1f on the %s of the highway, the direct play %.1f' % (shell, side, direct)
    print('%s of the highway: shell %.1f, direct %.1f' % (side, shell, direct))
print('menu: %.0f%% of %d open pixels lit' % (lit * 100, len(open_pixels)))
PY
echo "the shell's menu venue and song stage under the kit"

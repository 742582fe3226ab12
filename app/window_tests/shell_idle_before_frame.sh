#!/usr/bin/env bash
# tunelark --window --shell with the game in the background before its first frame: the
# render thread, which has drawn no game frame, presents the kit once the main thread has
# handed the window over. The data folder clears the scene to magenta and leaves the
# start-up screen's corners open: in the pictures (taken after the hand-over) the corners are
# black, as no game frame came, and the logo is in the middle.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
python3 "$here/magenta_scene.py" "$work/data/Data" || exit 1
sed "s#OUT/#$work/#" "$here/shell_idle_before_frame.ui" > "$work/script.ui"
run_timeout=60 run_shell --data "$work/data" --ui-script "$work/script.ui"
python3 - "$work" "$here" <<'PY' || exit 1
import sys
work, here = sys.argv[1:3]
sys.path.insert(0, here)
from png_rows import png_rows
from run_output import line_finder

at = line_finder(work + '/out')
handover = at('kit: the main thread hands the window over to the render thread')
for name in ('idle', 'later'):
    path = work + '/' + name + '.png'
    assert handover < at('screenshot ' + path), name + ': the picture was asked for before the hand-over'
    width, height, rows = png_rows(path)
    def pixel(x, y):
        return tuple(rows[y][x * 4:x * 4 + 3])
    for x, y in ((1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)):
        assert max(pixel(x, y)) <= 2, '%s: corner (%d, %d) is %s, not black: a game frame came' % (name, x, y, pixel(x, y))
    middle = pixel(width // 2, height // 2)
    assert sum(middle) > 60, '%s: the middle is %s: the window shows no kit after the hand-over' % (name, middle)
    print(name, 'corner', pixel(1, 1), 'middle', middle)
PY
echo "the render thread presents the kit before the game's first frame"

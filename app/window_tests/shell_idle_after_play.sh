#!/usr/bin/env bash
# A game frame the kit draws nothing over is left in the window's back buffer, uncopied, and
# the first idle present copies it: paused mid-song, the window must show the pause menu over
# the song's last frame (a stale copy would be an older frame, a lost one black) and keep
# showing it. The pause menu's panel is left out of the comparison.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
rm -rf "$work/data/Documents"/* "$work/data/Library"/*
sed "s#OUT/#$work/#" "$here/shell_idle_after_play.ui" > "$work/idle.ui"
XDG_CONFIG_HOME="$work/config" run_shell --data "$work/data" --autoplay --seed 1 --ui-script "$work/idle.ui"
python3 - "$work" "$here" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[2])
from png_rows import png_rows
def picture(name):
    return png_rows(sys.argv[1] + '/' + name + '.png')
w, h, playing = picture('playing')
_, _, idle = picture('idle')
_, _, later = picture('idle_later')
# Outside the pause menu's panel (its shadow included): the HUD's top rows and the highway's foot.
outside = [(x, y) for y in list(range(0, 64)) + list(range(400, h)) for x in range(w)]
def differing(a, b, places):
    return sum(1 for x, y in places if max(abs(a[y][x * 4 + c] - b[y][x * 4 + c]) for c in range(3)) > 8)
every = [(x, y) for y in range(h) for x in range(w)]
steady = differing(idle, later, every)
assert steady == 0, '%d pixels changed between two idle presents (no game frame comes while paused)' % steady
moved = differing(playing, idle, outside)
print('outside the panel: %d of %d pixels differ from the song\'s frame before the pause' % (moved, len(outside)))
assert moved < len(outside) // 50, 'the idle picture is not the last game frame'
black = sum(1 for x, y in outside if max(idle[y][x * 4:x * 4 + 3]) <= 8)
assert black < len(outside) * 9 // 10, 'the idle picture is black outside the panel (%d of %d pixels)' % (black, len(outside))
PY
echo "the pause menu over the song's last frame"

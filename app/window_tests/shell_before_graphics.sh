#!/usr/bin/env bash
# tunelark --window --shell shows the start-up screen before the game's graphics start: the
# first picture is asked for before the main thread hands the window's context to the render
# thread and shows logo 1; the second, after the hand-over, shows logo 2 drawn by the render
# thread. The hand-over is announced once.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
sed "s#OUT/#$work/#" "$here/shell_before_graphics.ui" > "$work/script.ui"
run_shell --data "$work/data" --ui-script "$work/script.ui"
handover='kit: the main thread hands the window over to the render thread'
[ "$(grep -c "^$handover\$" "$work/out")" -eq 1 ] || { echo "the hand-over was not announced once"; cat "$work/out"; exit 1; }
python3 - "$work" "$here" "$handover" <<'PY' || exit 1
import sys
work, here, handover = sys.argv[1:4]
sys.path.insert(0, here)
from png_rows import mean_rgb
from run_output import line_finder

at = line_finder(work + '/out')
assert at('screenshot ' + work + '/before.png') < at(handover), 'the first picture was asked for after the hand-over'
assert at(handover) < at('screenshot ' + work + '/after.png'), 'the second picture was asked for before the hand-over'

before, after = mean_rgb(work + '/before.png'), mean_rgb(work + '/after.png')
# Logo 1 is green, logo 2 brown (as the start-up walk tells them apart); neither is black.
assert sum(before) > 30 and before[1] > before[0], 'logo 1 is not shown before graphics start: %s' % before
assert sum(after) > 30 and after[0] > after[1], 'logo 2 is not shown after the hand-over: %s' % after
print('before', before, 'after', after)
PY
echo "the window shows the start-up screen before and after the graphics start"

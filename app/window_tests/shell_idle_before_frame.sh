#!/usr/bin/env bash
# tunelark --window --shell with the game in the background before its first frame: the
# render thread, which never drew a game frame, still presents the kit after the hand-over
# (the picture is taken after it and shows the start-up screen, not black).
set -uo pipefail
tunelark=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed "s#OUT/#$work/#" "$here/shell_idle_before_frame.ui" > "$work/script.ui"
timeout 60 "$tunelark" --window --shell --mute --virtual-time --ui-script "$work/script.ui" > "$work/out" 2> "$work/err"
status=$?
cat "$work/err"
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/out"; exit 1; }
python3 - "$work" "$here" <<'PY' || exit 1
import sys
work, here = sys.argv[1:3]
sys.path.insert(0, here)
from png_rows import png_rows

lines = open(work + '/out').read().splitlines()
def at(text):
    for i, line in enumerate(lines):
        if text in line:
            return i
    raise AssertionError('no line with ' + text + ':\n' + '\n'.join(lines))
assert at('kit: the main thread hands the window over to the render thread') < at('screenshot ' + work + '/idle.png'), \
    'the picture was taken before the hand-over'
width, height, rows = png_rows(work + '/idle.png')
total = sum(sum(line[i + k] for k in range(3)) for line in rows for i in range(0, width * 4, 4))
mean = total / (width * height)
assert mean > 30, 'the window shows nothing after the hand-over (mean %.1f)' % mean
print('mean', mean)
PY
echo "the render thread presents the kit before the game's first frame"

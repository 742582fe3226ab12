#!/usr/bin/env bash
# While no game frame comes the window shows the kit over the last scene picture: a data
# folder of the test's own clears the scene to magenta and leaves the start-up screen's
# corners (the logo's transparent rounded ones) open over it, as the promotion screen after
# it does; the window's own black background stays, under the scene's view, so it must not
# be drawn over the scene. With the game in the background (once its fade in after the load is
# over) the screenshot shows magenta there and the logo in the middle.
set -uo pipefail
source "$(dirname "$0")/shell_setup.sh"
python3 "$here/magenta_scene.py" "$work/data/Data" || exit 1
# The promotion screen stays on its logo: its download goes to a loopback port that takes the
# connection and never answers (with no server set it fails at once, and the screen's fade to
# the main menu, 0.53 s of kit time on, could come before the picture).
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept(); held.append(c)
' > "$work/port" &
listener=$!
trap 'kill $listener 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "the loopback listener did not start"; exit 1; }
printf '"PromotionServer" = "http://127.0.0.1:%s";\n' "$(cat "$work/port")" > "$work/data/Data/Interface/Settings.strings"
sed "s#OUT/#$work/#" "$here/shell_scene_under_kit.ui" > "$work/held.ui"
"$tunelark" --window --shell --mute --virtual-time --data "$work/data" --ui-script "$work/held.ui" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { echo "exit $status, not 0"; cat "$work/err" "$work/out"; exit 1; }
python3 - "$work/held.png" "$here" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[2])
from png_rows import png_rows
width, height, rows = png_rows(sys.argv[1])
def pixel(x, y):
    return tuple(rows[y][x * 4:x * 4 + 3])
# The corners: magenta (darkened as the start-up screen's fade has it), never black.
for x, y in ((1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)):
    r, g, b = pixel(x, y)
    # However far the fade had gone: any magenta, never the window's black.
    assert r >= 8 and abs(r - b) <= 2 and g <= 2, 'corner (%d, %d) is %s, not the scene\'s magenta' % (x, y, (r, g, b))
r, g, b = pixel(width // 2, height // 2)
assert g > 40, 'the middle is %s, not the logo over the scene' % ((r, g, b),)
print('corner', pixel(1, 1), 'middle', pixel(width // 2, height // 2))
PY
echo "the kit over the last scene picture"

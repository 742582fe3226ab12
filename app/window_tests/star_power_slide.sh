#!/usr/bin/env bash
# A star-power --script run in the window (ES 2, where the slide show runs only in the light
# show's stretches): it gives the headless run's result, and a screenshot during a star-power
# snapshot shows the slide (the snapshot look's blue stripes beside the highway) where the live
# scene before star power shows none. Arguments: tunelark, the data folder.
set -uo pipefail
tunelark=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
args=(--data "$data" --autoplay --script "$here/star_power.touch" songIndex=1)
"$here/same_as_headless.sh" "$tunelark" "${args[@]}" || exit 1
# Frame 840 is song time 8000 ms (before star power), frame 1000 10666 ms (the snapshots).
for frame in 840 1000; do
  "$tunelark" --window --mute --virtual-time "${args[@]}" --screenshot "$out/$frame.png" --at-frame "$frame" \
    > "$out/$frame.out" 2> "$out/$frame.err" || { echo "the run failed:"; cat "$out/$frame.err"; exit 1; }
  grep -q '"star_power":{[^}]*"activations":1' "$out/$frame.out" || {
    echo "star power was not activated:"; cat "$out/$frame.out"; exit 1; }
done
PYTHONPATH="$here" python3 - "$out/840.png" "$out/1000.png" <<'PY'
import sys
from png_rows import png_rows

# The snapshot look's stripes (the slide material "stripes", light blue added over the slide)
# beside the highway, below the HUD: pixels far bluer than red.
def stripe_pixels(path):
    width, height, rows = png_rows(path)
    count = 0
    for y in range(175, 420):
        for x in list(range(0, 50)) + list(range(270, 320)):
            r, g, b = rows[y][4 * x:4 * x + 3]
            count += b >= 180 and b - r >= 60 and g >= 100
    return count

before, during = stripe_pixels(sys.argv[1]), stripe_pixels(sys.argv[2])
print("stripe pixels beside the highway: %d before star power, %d during a snapshot" % (before, during))
if before > 300 or during < 1500:
    print("the snapshot's slide is not on the screen")
    sys.exit(1)
PY

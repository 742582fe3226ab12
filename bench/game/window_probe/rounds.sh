#!/bin/bash
# The window run against its bar in alternating rounds, each under its own Xvfb:
#   rounds.sh BUILD [ROUNDS] [FRAMES] [OTHER_TUNELARK]
# BUILD is a build tree holding app/tunelark, bench/game/window_probe and data; OTHER_TUNELARK,
# when given, is run in each round too (a base build, for before and after). Prints one line a
# round: the load, each run's mean fps and the game's ratio to the bar (decision 782).
set -u
build=${1:?usage: rounds.sh BUILD [ROUNDS] [FRAMES] [OTHER_TUNELARK]}
rounds=${2:-5}
frames=${3:-1200}
other=${4:-}
xvfb() { xvfb-run -a -s "-screen 0 320x480x24" "$@" 2>/dev/null; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "?" }'; }
fps() { sed -n 's/.*"mean_fps":\([0-9.]*\).*/\1/p' | tail -1; }
game() { xvfb "$1" --window --data "$build/data" --virtual-time --autoplay --mute --frames "$frames" \
    --fps-report songIndex=0 | fps; }
# The bar's triangles are those the game reports over the same frames.
triangles=$(xvfb "$build/app/tunelark" --window --data "$build/data" --virtual-time --autoplay --mute \
    --frames "$frames" --fps-report songIndex=0 | sed -n 's/.*"triangles_per_frame":\([0-9.]*\).*/\1/p')
triangles=$(printf '%.0f' "${triangles:-136}")
echo "bar: window_probe --triangles $triangles --passes 1 --sprites --frames $frames"
for ((r = 1; r <= rounds; ++r)); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    base=""
    [ -n "$other" ] && base=$(game "$other")
    now=$(game "$build/app/tunelark")
    bar=$(xvfb "$build/bench/window_probe" --triangles "$triangles" --passes 1 --sprites --frames "$frames" | fps)
    line="round $r load $load"
    [ -n "$other" ] && line+=" base $base ($(ratio "$base" "$bar")x)"
    echo "$line game $now bar $bar game/bar $(ratio "$now" "$bar")x"
done

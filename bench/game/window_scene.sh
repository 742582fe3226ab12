#!/bin/bash
# The window run in the lit venue against its two bars, in alternating rounds, each run under
# its own Xvfb (llvmpipe, unpaced):
#   window_scene.sh BUILD [ROUNDS] [FRAMES]
# BUILD is a build tree holding app/tunelark, bench/window_probe and data (with the venue).
# Each round runs, in turn: the game, the game with --hide-scene (the 2D frame only: goal
# game/hidden >= 0.3x) and window_probe --post-chain with the game's reported triangles (the
# same passes in raw GL: goal game/probe >= 0.8x). One line a round.
set -u
build=${1:?usage: window_scene.sh BUILD [ROUNDS] [FRAMES]}
rounds=${2:-3}
frames=${3:-1200}
xvfb() { xvfb-run -a -s "-screen 0 320x480x24" "$@" 2>/dev/null; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "?" }'; }
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" | tail -1; }
game() { xvfb "$build/app/tunelark" --window --data "$build/data" --virtual-time --autoplay --mute \
    --frames "$frames" --fps-report "$@" songIndex=0; }
triangles=$(game | field triangles_per_frame)
triangles=$(printf '%.0f' "${triangles:-0}")
echo "bars: --hide-scene; window_probe --post-chain --triangles $triangles --frames $frames"
for ((r = 1; r <= rounds; ++r)); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    now=$(game | field mean_fps)
    hidden=$(game --hide-scene | field mean_fps)
    probe=$(xvfb "$build/bench/window_probe" --post-chain --triangles "$triangles" --frames "$frames" | field mean_fps)
    echo "round $r load $load game $now hidden $hidden probe $probe" \
        "game/hidden $(ratio "$now" "$hidden")x game/probe $(ratio "$now" "$probe")x"
done

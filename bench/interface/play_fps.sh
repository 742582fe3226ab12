#!/bin/bash
# The song started from the play flow against the same song played directly, in alternating
# rounds, each run under its own Xvfb (llvmpipe), both on virtual time with auto-play and
# --fps-report, the whole song:
#   play_fps.sh BUILD [ROUNDS]
# The shell's run walks a fresh copy of BUILD/data as a player would (play_fps.ui: Quick Play,
# Open Strings' row, Guitar, Hard, Rock out!, No to the tutorials) and plays the song under the pause overlay;
# its fps report is printed at the song's end. The direct run is `tunelark --window` of song
# 0, guitar, Hard. Goal: shell/direct >= 0.85x. One line a round.
set -u
build=${1:?usage: play_fps.sh BUILD [ROUNDS]}
rounds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/play_fps.ui" "$work/" || exit 1 # a failing walk leaves its dump and picture beside it
xvfb() { xvfb-run -a -s "-screen 0 320x480x24" "$@" 2>"$work/err"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "?" }'; }
field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" | tail -1; }
direct() { xvfb "$build/app/tunelark" --window --data "$build/data" --virtual-time --autoplay --mute \
    --fps-report --difficulty 2 songIndex=0 instrument=0; }
shell() {
    rm -rf "$work/data"
    cp -r "$build/data" "$work/data"
    rm -rf "$work/data/Documents"/* "$work/data/Library"/*
    XDG_CONFIG_HOME="$work/config" xvfb "$build/app/tunelark" --window --shell --data "$work/data" --mute \
        --virtual-time --autoplay --fps-report --seed 1 --ui-script "$work/play_fps.ui"
}
for ((r = 1; r <= rounds; ++r)); do
    load=$(cut -d' ' -f1 /proc/loadavg)
    now=$(direct | field mean_fps)
    flow=$(shell | field mean_fps)
    if [ -z "$flow" ]; then
        echo "round $r: the shell's run gave no fps report (does the build have the play-flow screens?)"
        tail -5 "$work/err"
        exit 1
    fi
    echo "round $r load $load direct $now shell $flow shell/direct $(ratio "$flow" "$now")x"
done

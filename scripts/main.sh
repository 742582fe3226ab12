#!/usr/bin/env bash
# Builds the system and runs its main job: the sample content made into the game's data
# folder, then the first sample song played in the game window. With an X display the song
# is played by the player, the left mouse button as touch (fingers too on a touch screen);
# without one it plays under Xvfb by auto-play on virtual time, and a screenshot of the
# window at frame FRAME (600 by default) is written beside the result. Either way the
# song's result is printed (one JSON object).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
./build/game/vqcontent build content/game build/data
if [ -n "${DISPLAY:-}" ] && ./build/game/tunelark --window --check-display 2>/dev/null; then
  ./build/game/tunelark --window --data build/data
else
  frame=${FRAME:-600}
  mkdir -p build/main-run
  shot=build/main-run/frame-$frame.png
  echo "no X display here: the song plays under Xvfb by auto-play"
  if ! command -v xvfb-run >/dev/null; then
    echo "main.sh: no X display and no xvfb-run (scripts/install-deps.sh installs xvfb)" >&2
    exit 1
  fi
  xvfb-run -a -s "-screen 0 320x480x24 -noreset" ./build/game/tunelark --window --autoplay --mute --virtual-time \
    --data build/data --screenshot "$shot" --at-frame "$frame" | tee build/main-run/result.txt
fi

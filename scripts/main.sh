#!/usr/bin/env bash
# Builds what the main job runs (the game and its content tool, not the tests) and runs it: the
# sample content made into the game's data folder, then the first sample song played in the
# game window. With an X display the song is played by the player, the left mouse button as
# touch (fingers too on a touch screen); without one it plays under Xvfb by auto-play on
# virtual time, and a screenshot of the window at frame FRAME (600 by default) is written
# beside the result, after content/scripts/main-menu.ui walks the menus (--shell) and writes
# build/main-run/main-menu.png. Either way the song's result is printed (one JSON object).
set -euo pipefail
cd "$(dirname "$0")/.."
# Configured as scripts/test.sh configures it, so that the test command after this one reuses
# what this one built (decision 751).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVYX_WERROR=ON >/dev/null
cmake --build build --target tunelark vqcontent

# The programs by target name, wherever their folder puts them in the build tree.
program() {
  local found
  mapfile -t found < <(find build -name "$1" -type f -perm -u+x -not -path '*/CMakeFiles/*')
  if [ "${#found[@]}" -ne 1 ]; then
    echo "main.sh: expected one built $1 under build/, found ${#found[@]}" >&2
    exit 1
  fi
  echo "${found[0]}"
}
vqcontent=$(program vqcontent)
tunelark=$(program tunelark)

"$vqcontent" build content/game build/data
if [ -n "${DISPLAY:-}" ] && "$tunelark" --window --check-display 2>/dev/null; then
  "$tunelark" --window --data build/data
else
  frame=${FRAME:-600}
  mkdir -p build/main-run
  shot=build/main-run/frame-$frame.png
  echo "no X display here: the song plays under Xvfb by auto-play"
  if ! command -v xvfb-run >/dev/null; then
    echo "main.sh: no X display and no xvfb-run (scripts/install-deps.sh installs xvfb)" >&2
    exit 1
  fi
  # First the menus (start-up, promotion, main menu) on a fresh copy of the data folder, so
  # that the first run's welcome prompt comes each time; then the song.
  menus=$(mktemp -d)
  cp -r build/data "$menus/data"
  rm -rf "$menus/data/Documents" "$menus/data/Library"
  sed "s#OUT/#$PWD/build/main-run/#" content/scripts/main-menu.ui > "$menus/main-menu.ui"
  xvfb-run -a -s "-screen 0 320x480x16 -noreset" "$tunelark" --window --shell --mute --virtual-time \
    --data "$menus/data" --ui-script "$menus/main-menu.ui" > "$menus/log" 2>&1 \
    || { cat "$menus/log"; rm -rf "$menus"; echo "main.sh: the menus' walk failed" >&2; exit 1; }
  grep 'ERROR' "$menus/log" || true
  rm -rf "$menus"
  echo "the main menu: build/main-run/main-menu.png"
  # A 16-bit screen: the game's window asks for an RGB565 surface (decision 750).
  xvfb-run -a -s "-screen 0 320x480x16 -noreset" "$tunelark" --window --autoplay --mute --virtual-time \
    --data build/data --screenshot "$shot" --at-frame "$frame" | tee build/main-run/result.txt
fi
